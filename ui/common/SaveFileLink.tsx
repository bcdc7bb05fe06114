import type { MouseEvent, ReactNode } from "react";
import { apiClient } from "../api/ApiClient";

interface SaveFileLinkProps {
  url: string;
  /** The suggested name; without one the name the server gives the file is used. */
  filename?: string;
  className: string;
  onFailure: (failure: unknown) => void;
  /** Called when a save through the shell starts. */
  onStart?: () => void;
  children: ReactNode;
}

// A browser saves the file itself, since the server sends it as an attachment. The desktop
// shell follows no link away from its own pages, so there the link alone would do nothing;
// the click goes through the shell's save dialog instead.
export function SaveFileLink({ url, filename, className, onFailure, onStart, children }: SaveFileLinkProps) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!window.__VELMORA__) return;
    event.preventDefault();
    onStart?.();
    apiClient._triggerDownload(url, filename).catch(onFailure);
  };

  return (
    <a href={url} download={filename ?? ""} onClick={onClick} className={className}>
      {children}
    </a>
  );
}
