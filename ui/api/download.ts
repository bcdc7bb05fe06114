// The download routine: the shell's save dialog and file write when the page runs inside
// the desktop shell, else (or when that fails) an ordinary browser download.

const OBJECT_URL_LIFETIME_MS = 60_000;

function extensionOf(filename: string): string | undefined {
  const dot = filename.lastIndexOf(".");
  return dot === -1 ? undefined : filename.slice(dot + 1);
}

/** Returns true when the native path finished (saved or cancelled). */
async function saveNatively(blob: Blob, filename: string): Promise<boolean> {
  try {
    // Two chunks loaded at each download, only here, so the main script carries neither.
    const { save } = await import("./shell/dialog");
    const { writeFile } = await import("./shell/fs");
    const extension = extensionOf(filename);
    const path = await save({
      defaultPath: filename,
      filters:
        extension === undefined ? [] : [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
    if (path === null) return true;
    await writeFile(path, new Uint8Array(await blob.arrayBuffer()));
    return true;
  } catch (error) {
    console.warn("Native download failed, falling back to browser download:", error);
    return false;
  }
}

function saveInBrowser(blob: Blob, filename: string): void {
  const objectUrl = URL.createObjectURL(blob);
  const anchor = document.createElement("a");
  anchor.href = objectUrl;
  anchor.download = filename;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  // Revoking at once could cancel a download the browser has not started reading yet.
  setTimeout(() => URL.revokeObjectURL(objectUrl), OBJECT_URL_LIFETIME_MS);
}

function decoded(text: string): string | undefined {
  try {
    return decodeURIComponent(text);
  } catch {
    return undefined;
  }
}

/**
 * The file name a reply's Content-Disposition suggests: the UTF-8 `filename*`, which keeps
 * letters of every script, else the plain `filename`. A folder part is never taken over, so
 * the name cannot point the save dialog elsewhere.
 */
export function dispositionName(header: string | null): string | undefined {
  if (!header) return undefined;
  const extended = /filename\*\s*=\s*UTF-8''([^;\s]+)/i.exec(header);
  const plain = /filename\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]+))/i.exec(header);
  const name =
    (extended && decoded(extended[1])) ?? (plain ? (plain[1]?.replace(/\\(.)/g, "$1") ?? plain[2]) : undefined);
  const safe = name?.replace(/[\\/]/g, "_").trim();
  return safe ? safe : undefined;
}

/** Saves the file at `url`; without `filename` it takes the name the server gives the file. */
export async function triggerDownload(url: string, filename?: string): Promise<void> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Download failed: HTTP ${response.status}`);
  const name = filename ?? dispositionName(response.headers.get("content-disposition")) ?? "download";
  const blob = await response.blob();
  if (window.__VELMORA__ && (await saveNatively(blob, name))) return;
  saveInBrowser(blob, name);
}
