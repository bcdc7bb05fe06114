// Page side of the shell's file-system service; see dialog.ts for why it stands alone.

export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  const shell = window.__VELMORA__;
  if (!shell) throw new Error("The desktop shell is not available");
  await shell.invoke("plugin:fs|write_file", bytes, {
    headers: { path: encodeURIComponent(path) },
  });
}
