// Files dropped on the window for the page's own drop handlers. The engine delivers a trusted
// drop with no files; the shell captures the files natively and announces them with a
// "velmora-native-drop" event. The two are paired, whichever comes first, and the drop is
// dispatched again on its original target with real File objects.
function installDropFix(win, token) {
  let nativeItems = null;
  let pendingDrop = null;

  function lacksFiles(event) {
    const dt = event.dataTransfer;
    if (!dt || (dt.files && dt.files.length > 0)) return false;
    return Array.prototype.indexOf.call(dt.types || [], "text/uri-list") >= 0;
  }

  async function deliver() {
    if (!nativeItems || !pendingDrop) return;
    const items = nativeItems;
    const drop = pendingDrop;
    nativeItems = null;
    pendingDrop = null;
    const transfer = new win.DataTransfer();
    for (const item of items) {
      const response = await win.fetch(item.url, { headers: { "x-shell-token": token } });
      if (!response.ok) continue;
      const blob = await response.blob();
      transfer.items.add(new win.File([blob], item.name, { type: item.type || blob.type }));
    }
    drop.target.dispatchEvent(
      new win.DragEvent("drop", Object.assign({ dataTransfer: transfer }, drop.init)),
    );
  }

  win.addEventListener("velmora-native-drop", (event) => {
    nativeItems = Array.isArray(event.detail) ? event.detail : null;
    deliver();
  });

  win.addEventListener(
    "drop",
    (event) => {
      if (!event.isTrusted || !lacksFiles(event)) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      pendingDrop = {
        target: event.target,
        init: {
          bubbles: true,
          cancelable: true,
          composed: true,
          clientX: event.clientX,
          clientY: event.clientY,
          screenX: event.screenX,
          screenY: event.screenY,
          ctrlKey: event.ctrlKey,
          shiftKey: event.shiftKey,
          altKey: event.altKey,
          metaKey: event.metaKey,
        },
      };
      deliver();
    },
    true,
  );
}
