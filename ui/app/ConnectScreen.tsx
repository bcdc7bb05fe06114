import { AlertCircle, Loader2, Server } from "lucide-react";
import { useState } from "react";
import { useAppStore } from "../api/useAppStore";

export const CONNECT_FAILED =
  "Could not connect. Check the server URL and ensure the backend is running.";

export function ConnectScreen() {
  const storedUrl = useAppStore((s) => s.serverUrl);
  const setServer = useAppStore((s) => s.setServer);
  const connect = useAppStore((s) => s.connect);
  const [url, setUrl] = useState(() => storedUrl || "http://");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function start() {
    setError("");
    setBusy(true);
    setServer(url.endsWith("/") ? url.slice(0, -1) : url);
    const ok = await connect();
    setBusy(false);
    if (!ok) setError(CONNECT_FAILED);
  }

  const disabled = busy || url === "";

  return (
    <div className="flex min-h-screen items-center justify-center bg-surface-950 p-4">
      <div className="w-full max-w-md">
        <div className="mb-8 text-center">
          <h1 className="text-3xl font-bold text-surface-100">Quorvel</h1>
          <p className="mt-2 text-surface-400">Connect to a backend server to begin transcribing</p>
        </div>
        <div className="space-y-4 rounded-xl border border-surface-700 bg-surface-900 p-6">
          <label htmlFor="server-url" className="block text-sm font-medium text-surface-300">
            Server URL
          </label>
          <div className="relative">
            <Server
              size={18}
              className="absolute left-3 top-1/2 -translate-y-1/2 text-surface-500"
              aria-hidden="true"
            />
            <input
              id="server-url"
              type="text"
              value={url}
              placeholder="http://localhost:8765"
              onChange={(event) => setUrl(event.target.value)}
              onKeyDown={(event) => {
                // Enter is not held back by a running attempt, unlike the button.
                if (event.key === "Enter" && url !== "") void start();
              }}
              className="w-full rounded-lg border border-surface-600 bg-surface-800 py-2.5 pl-10 pr-3 text-surface-100 placeholder-surface-500 focus:border-primary-500 focus:outline-none focus:ring-1 focus:ring-primary-500"
            />
          </div>
          {error !== "" && (
            <div
              role="alert"
              className="flex items-center gap-2 rounded-lg border border-red-500/20 bg-red-500/10 p-3 text-sm text-red-400"
            >
              <AlertCircle size={16} className="shrink-0" />
              <span>{error}</span>
            </div>
          )}
          <button
            type="button"
            onClick={() => void start()}
            disabled={disabled}
            className="flex w-full items-center justify-center gap-2 rounded-lg bg-primary-600 py-2.5 font-medium text-white transition-colors hover:bg-primary-700 disabled:bg-surface-700 disabled:text-surface-500"
          >
            {busy ? (
              <>
                <Loader2 size={18} className="animate-spin" />
                Connecting...
              </>
            ) : (
              "Connect"
            )}
          </button>
        </div>
        <p className="mt-6 text-center text-xs text-surface-500">
          The backend server handles all GPU processing.
          <br />
          This client connects to it over the network.
        </p>
      </div>
    </div>
  );
}
