import { lazy, Suspense, useEffect } from "react";
import { BrowserRouter } from "react-router";
import { useAppStore } from "../api/useAppStore";
import { ConnectScreen } from "./ConnectScreen";
import { AppRoutes } from "./routes";
import { Sidebar } from "./Sidebar";

const ServerStatusPoll = lazy(() => import("./ServerStatusPoll"));

/** The frame: sidebar and routed page. The router lives only while connected. */
export function Frame() {
  return (
    <BrowserRouter>
      <Suspense fallback={null}>
        <ServerStatusPoll />
      </Suspense>
      <div className="flex h-screen overflow-hidden">
        <Sidebar />
        <main className="flex-1 overflow-y-auto">
          <AppRoutes />
        </main>
      </div>
    </BrowserRouter>
  );
}

export function App() {
  const connected = useAppStore((s) => s.connected);
  const serverUrl = useAppStore((s) => s.serverUrl);
  const connect = useAppStore((s) => s.connect);

  // One attempt at start when a URL is stored, and one after each disconnect that keeps it;
  // a failed attempt changes neither value, so it is not repeated.
  useEffect(() => {
    if (serverUrl !== "" && !connected) void connect();
  }, [serverUrl, connected, connect]);

  return connected ? <Frame /> : <ConnectScreen />;
}
