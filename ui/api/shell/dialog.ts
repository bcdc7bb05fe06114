// Page side of the shell's dialog service. Loaded on demand by the download routine, so it
// reaches the bridge itself instead of sharing a module with the file-system side.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

function bridge(): ShellBridge {
  const shell = window.__VELMORA__;
  if (!shell) throw new Error("The desktop shell is not available");
  return shell;
}

/** Resolves with the chosen path, or null when the user cancels. */
export async function save(options: SaveDialogOptions): Promise<string | null> {
  const path = await bridge().invoke<string | null>("plugin:dialog|save", { options });
  return path ?? null;
}

export async function message(text: string): Promise<void> {
  await bridge().invoke("plugin:dialog|message", { message: text });
}

export async function confirm(text: string): Promise<boolean> {
  return (await bridge().invoke<boolean>("plugin:dialog|confirm", { message: text })) === true;
}
