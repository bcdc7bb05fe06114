import { Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useAppStore, type BackendServer, type BackendServerStatus } from "../api/useAppStore";
import { newBackendServer } from "./addServer";
import { Section } from "./Section";
import { FIELD_INPUT, FIELD_INPUT_MONO } from "../common/TextField";

function ServerRow({
  server,
  status,
  onToggle,
  onRemove,
}: {
  server: BackendServer;
  status: BackendServerStatus | undefined;
  onToggle: () => void;
  onRemove: () => void;
}) {
  const healthy = status?.healthy === true;
  return (
    <li className="flex items-center gap-3 bg-surface-800 rounded-lg px-3 py-2">
      <span
        data-testid="server-dot"
        className={healthy ? "w-2 h-2 rounded-full shrink-0 bg-emerald-400" : "w-2 h-2 rounded-full shrink-0 bg-surface-500"}
      />
      <div className="flex-1 min-w-0">
        <p className="text-sm text-surface-200 truncate">{server.name}</p>
        <p className="text-xs font-mono text-surface-500 truncate">{server.url}</p>
        {healthy && (
          <p className="text-xs text-surface-400">
            {status.queuedJobs} queued, {status.processingJobs} processing
          </p>
        )}
        {status?.error && <p className="text-xs text-red-400">{status.error}</p>}
      </div>
      <label className="flex items-center gap-1 text-xs text-surface-300">
        <input type="checkbox" checked={server.enabled} onChange={onToggle} />
        On
      </label>
      <button
        type="button"
        onClick={onRemove}
        aria-label={`Remove ${server.name}`}
        className="text-surface-500 hover:text-red-400 transition-colors"
      >
        <Trash2 size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

export function BackendServersSection() {
  const servers = useAppStore((s) => s.servers);
  const statuses = useAppStore((s) => s.serverStatuses);
  const setServers = useAppStore((s) => s.setServers);
  const [name, setName] = useState("");
  const [url, setUrl] = useState("");

  function add() {
    const entry = newBackendServer(servers, name, url, crypto.randomUUID());
    if (!entry) return;
    setServers([...servers, entry]);
    setName("");
    setUrl("");
  }

  return (
    <Section title="Additional Backend Servers">
      <div className="space-y-3">
        <p className="text-xs text-surface-400">
          Add additional GPU servers to distribute transcription workload. Jobs are automatically routed to the
          least-loaded healthy server.
        </p>
        {servers.length > 0 && (
          <ul className="space-y-2">
            {servers.map((server) => (
              <ServerRow
                key={server.id}
                server={server}
                status={statuses.find((s) => s.id === server.id)}
                onToggle={() =>
                  setServers(servers.map((s) => (s.id === server.id ? { ...s, enabled: !s.enabled } : s)))
                }
                onRemove={() => setServers(servers.filter((s) => s.id !== server.id))}
              />
            ))}
          </ul>
        )}
        <div className="flex items-center gap-2">
          <input
            type="text"
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder="Server name"
            className={FIELD_INPUT}
          />
          <input
            type="text"
            value={url}
            onChange={(event) => setUrl(event.target.value)}
            placeholder="http://host:8765"
            className={FIELD_INPUT_MONO}
          />
          <button
            type="button"
            onClick={add}
            disabled={url.trim() === ""}
            aria-label="Add server"
            className="p-2 rounded-lg bg-primary-600 text-white hover:bg-primary-500 disabled:opacity-50 transition-colors"
          >
            <Plus size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
    </Section>
  );
}
