// jsdom lays nothing out: every box measures zero, so a windowed list would show no rows.
// These stand-ins give the page a fixed-height viewport and each list row a fixed height,
// enough for the lists to window as they do in a browser. Scrolling a box is setting its
// `scrollTop` and sending it a "scroll" event.

export const VIEWPORT_HEIGHT = 800;
export const ROW_HEIGHT = 40;

const scrolled = new WeakMap<Element, number>();

function scrolls(element: Element): boolean {
  return element === document.documentElement || element.classList.contains("overflow-y-auto");
}

export function installLayout(): void {
  Object.defineProperties(HTMLElement.prototype, {
    clientHeight: {
      configurable: true,
      get(this: HTMLElement) {
        return scrolls(this) ? VIEWPORT_HEIGHT : 0;
      },
    },
    offsetHeight: {
      configurable: true,
      get(this: HTMLElement) {
        return this.hasAttribute("data-index") ? ROW_HEIGHT : 0;
      },
    },
  });
  Object.defineProperty(Element.prototype, "scrollTop", {
    configurable: true,
    get(this: Element) {
      return scrolled.get(this) ?? 0;
    },
    set(this: Element, value: number) {
      scrolled.set(this, value);
    },
  });
}
