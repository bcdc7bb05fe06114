import type { Config } from "tailwindcss";

// Only the steps the pages use exist, so a class outside the theme produces no style.
const theme: Config["theme"] = {
  colors: {
    transparent: "transparent",
    current: "currentColor",
    white: "#ffffff",
    black: "#000000",
    surface: {
      100: "#f1f5f9", 200: "#e2e8f0", 300: "#cbd5e1", 400: "#94a3b8", 500: "#64748b",
      600: "#475569", 700: "#334155", 800: "#1e293b", 900: "#0f172a", 950: "#020617",
    },
    primary: { 300: "#93c5fd", 400: "#60a5fa", 500: "#3b82f6", 600: "#2563eb", 700: "#1d4ed8" },
    red: { 300: "#fca5a5", 400: "#f87171", 500: "#ef4444", 600: "#dc2626", 900: "#7f1d1d" },
    emerald: { 300: "#6ee7b7", 400: "#34d399", 500: "#10b981", 600: "#059669", 900: "#064e3b" },
    amber: { 300: "#fcd34d", 400: "#fbbf24", 500: "#f59e0b", 900: "#78350f" },
    yellow: { 300: "#fde047", 400: "#facc15", 500: "#eab308", 600: "#ca8a04" },
    green: { 400: "#4ade80" },
    blue: { 300: "#93c5fd", 400: "#60a5fa", 500: "#3b82f6", 600: "#2563eb" },
    cyan: { 300: "#67e8f9", 500: "#06b6d4" },
    purple: { 300: "#d8b4fe", 400: "#c084fc", 500: "#a855f7", 600: "#9333ea" },
    orange: { 300: "#fdba74", 500: "#f97316", 600: "#ea580c" },
    pink: { 300: "#f9a8d4", 500: "#ec4899" },
    rose: { 300: "#fda4af", 500: "#f43f5e" },
  },
  extend: {
    fontFamily: {
      sans: ['"Inter"', "-apple-system", "BlinkMacSystemFont", '"Segoe UI"', "Roboto", "sans-serif"],
      mono: [
        "ui-monospace", "SFMono-Regular", "Menlo", "Monaco", "Consolas",
        '"Liberation Mono"', '"Courier New"', "monospace",
      ],
    },
  },
};

export default {
  content: ["./ui/index.html", "./ui/**/*.{ts,tsx}", "!./ui/**/*.test.{ts,tsx}"],
  theme,
  plugins: [],
} satisfies Config;
