import { Cpu, LogOut, Server } from "lucide-react";
import type { ServerInfo } from "../api/operations/jobs";
import { useAppStore } from "../api/useAppStore";
import { Section } from "./Section";

/** "name (N GB)" for a usable GPU, else "CPU only". */
export function gpuLine(info: ServerInfo): string {
  const gpu = info.gpu;
  return gpu?.available ? `${gpu.device_name} (${gpu.vram_total_gb} GB)` : "CPU only";
}

export function ServerConnectionSection() {
  const serverUrl = useAppStore((s) => s.serverUrl);
  const serverInfo = useAppStore((s) => s.serverInfo);
  const setServer = useAppStore((s) => s.setServer);
  const disconnect = useAppStore((s) => s.disconnect);

  return (
    <Section title="Server Connection">
      <div className="space-y-3">
        <p className="flex items-center gap-2 text-sm text-surface-200">
          <Server size={16} className="text-surface-400" aria-hidden="true" />
          <span className="font-mono">{serverUrl}</span>
        </p>
        {serverInfo && (
          <p className="flex items-center gap-2 text-sm text-surface-300">
            <Cpu size={16} className="text-surface-400" aria-hidden="true" />
            {gpuLine(serverInfo)}
          </p>
        )}
        <button
          type="button"
          onClick={() => {
            setServer("");
            disconnect();
          }}
          className="flex items-center gap-2 text-sm text-red-400 hover:text-red-300 transition-colors"
        >
          <LogOut size={16} aria-hidden="true" />
          Disconnect
        </button>
      </div>
    </Section>
  );
}
