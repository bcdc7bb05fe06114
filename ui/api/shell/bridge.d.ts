// The object the desktop shell puts on the page's window before any page script runs.
interface ShellBridge {
  invoke<T = unknown>(
    command: string,
    payload?: unknown,
    options?: { headers?: Record<string, string> },
  ): Promise<T>;
}

interface Window {
  __VELMORA__?: ShellBridge;
}
