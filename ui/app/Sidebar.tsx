import { Cpu, HardDrive, Wifi } from "lucide-react";
import { useLocation, useNavigate } from "react-router";
import { useAppStore } from "../api/useAppStore";
import { NAV_ITEMS, isActive } from "./navItems";
import { useHealthWatch } from "./useHealthWatch";

export function Sidebar() {
  const serverInfo = useAppStore((s) => s.serverInfo);
  const { pathname } = useLocation();
  const navigate = useNavigate();
  useHealthWatch();

  return (
    <aside className="flex w-56 shrink-0 flex-col border-r border-surface-700 bg-surface-900">
      <div className="border-b border-surface-700 p-4">
        <h1 className="text-lg font-bold text-surface-100">Quorvel</h1>
      </div>
      <nav className="flex-1 space-y-1 overflow-y-auto p-2">
        {NAV_ITEMS.map(({ path, label, icon: Icon }) => (
          <button
            key={path}
            type="button"
            onClick={() => navigate(path)}
            aria-current={isActive(path, pathname) ? "page" : undefined}
            className={
              "flex w-full items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors " +
              (isActive(path, pathname)
                ? "bg-primary-600/20 text-primary-400"
                : "text-surface-400 hover:bg-surface-800 hover:text-surface-200")
            }
          >
            <Icon size={18} />
            {label}
          </button>
        ))}
      </nav>
      <div className="space-y-2 border-t border-surface-700 p-4 text-xs">
        <div className="flex items-center gap-2 text-emerald-400">
          <Wifi size={14} />
          <span>Connected</span>
        </div>
        {serverInfo?.gpu?.available && (
          <div className="flex items-center gap-2 text-surface-400">
            <Cpu size={14} className="shrink-0" />
            <span className="truncate">{serverInfo.gpu.device_name}</span>
          </div>
        )}
        {serverInfo?.system && (
          <div className="flex items-center gap-2 text-surface-400">
            <HardDrive size={14} className="shrink-0" />
            <span>{serverInfo.system.platform}</span>
          </div>
        )}
      </div>
    </aside>
  );
}
