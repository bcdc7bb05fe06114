import { path } from "./path";

export interface ProgressMessage {
  progress: number;
  message?: string;
  [key: string]: unknown;
}

/** Opens a job's progress socket; the returned function closes it. No reconnect. */
export function openProgressSocket(
  baseUrl: string,
  jobId: string,
  onMessage: (message: ProgressMessage) => void,
): () => void {
  const socket = new WebSocket(baseUrl.replace(/^http/, "ws") + path`/api/jobs/${jobId}/progress`);
  let closed = false;
  let unsubscribed = false;

  socket.onmessage = (event: MessageEvent) => {
    if (unsubscribed) return;
    let data: unknown;
    try {
      data = JSON.parse(String(event.data));
    } catch {
      return;
    }
    if (typeof data === "object" && data !== null && "progress" in data) {
      onMessage(data as ProgressMessage);
    }
  };
  socket.onerror = () => {
    if (!closed && !unsubscribed) socket.close();
  };
  socket.onclose = () => {
    closed = true;
  };

  return () => {
    unsubscribed = true;
    if (socket.readyState === WebSocket.CONNECTING || socket.readyState === WebSocket.OPEN) {
      socket.close();
    }
  };
}
