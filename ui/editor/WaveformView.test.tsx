import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Peak } from "./useWaveform";
import { WaveformView } from "./WaveformView";
import { backingSize, PLAYED_COLOR, PLAYHEAD_COLOR, REST_COLOR, waveformBars } from "./waveformDraw";

function ramp(n: number): Peak[] {
  return Array.from({ length: n }, (_, i) => [-i / n, i / n] as Peak);
}

describe("peaks to pixels", () => {
  it.each([
    // n pairs, width → the pair index each column shows
    [1000, 500, (c: number) => 2 * c],
    [100, 500, (c: number) => Math.floor(c / 5)],
    [500, 500, (c: number) => c],
  ])("%s pairs in %s columns", (n, width, expected) => {
    const peaks = ramp(n);
    const bars = waveformBars(peaks, width, 64, 0, 10).slice(0, -1);
    expect(bars).toHaveLength(width);
    bars.forEach((bar, c) => {
      const [, max] = peaks[expected(c)];
      expect(bar.x).toBe(c);
      expect(bar.y).toBeCloseTo(32 - max * 32);
    });
  });

  it.each([
    [[-1, 1] as Peak, 0, 64],
    [[-0.5, 0.25] as Peak, 24, 24],
    [[0, 0] as Peak, 32, 1],
    // Maximum below minimum: a one-pixel mark at the maximum.
    [[0.5, -0.5] as Peak, 48, 1],
  ])("pair %j is drawn from y %s, %s high", (pair, y, height) => {
    const [bar] = waveformBars([pair], 1, 64, 0, 0);
    expect(bar).toMatchObject({ y, height, width: 1 });
  });

  it.each([
    ["halfway", 5, 10, 50, 50],
    ["no duration", 5, 0, 0, 0],
    ["beyond the end", 20, 10, 100, 200],
  ])("colours and playhead %s", (_what, time, duration, played, playhead) => {
    const bars = waveformBars(ramp(100), 100, 64, time, duration);
    const columns = bars.slice(0, -1);
    expect(columns.filter((bar) => bar.color === PLAYED_COLOR)).toHaveLength(played);
    expect(columns.filter((bar) => bar.color === REST_COLOR)).toHaveLength(100 - played);
    expect(bars.at(-1)).toEqual({ x: playhead, y: 0, width: 2, height: 64, color: PLAYHEAD_COLOR });
  });
});

describe("the canvas", () => {
  let contexts: { setTransform: ReturnType<typeof vi.fn>; fillRect: ReturnType<typeof vi.fn> }[];
  let ratio: number;
  let width: number;

  beforeEach(() => {
    contexts = [];
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
      const context = { setTransform: vi.fn(), clearRect: vi.fn(), fillRect: vi.fn(), fillStyle: "" };
      contexts.push(context);
      return context as unknown as CanvasRenderingContext2D;
    } as unknown as HTMLCanvasElement["getContext"]);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
      () => ({ left: 10, top: 0, width, height: 64, right: 10 + width, bottom: 64, x: 10, y: 0, toJSON() {} }) as DOMRect,
    );
    Object.defineProperty(window, "devicePixelRatio", { get: () => ratio, configurable: true });
  });

  afterEach(() => {
    Object.defineProperty(window, "devicePixelRatio", { value: 1, configurable: true, writable: true });
  });

  it.each([
    [500, 1, 500, 64],
    [500, 2, 1000, 128],
    [333, 1.5, 500, 96],
    [601, 1.25, 751, 80],
    [500.4, 1.25, 626, 80],
  ])("%s CSS pixels at ratio %s get a %s × %s backing store", (cssWidth, r, backingWidth, backingHeight) => {
    width = cssWidth;
    ratio = r;
    render(<WaveformView peaks={ramp(10)} currentTime={0} duration={10} />);
    const canvas = screen.getByTestId("waveform").querySelector("canvas")!;
    expect([canvas.width, canvas.height]).toEqual([backingWidth, backingHeight]);
    expect(backingSize(cssWidth, 64, r)).toEqual({ width: backingWidth, height: backingHeight });
    expect(canvas.style.width).toBe(`${cssWidth}px`);
    expect(contexts.at(-1)!.setTransform).toHaveBeenLastCalledWith(r, 0, 0, r, 0, 0);
  });

  it("draws the same columns at ratio 2 as at ratio 1", () => {
    width = 200;
    const drawn: unknown[][] = [];
    for (const r of [1, 2]) {
      ratio = r;
      const view = render(<WaveformView peaks={ramp(50)} currentTime={3} duration={10} />);
      drawn.push(contexts.at(-1)!.fillRect.mock.calls);
      view.unmount();
    }
    expect(drawn[0]).toHaveLength(201);
    expect(drawn[1]).toEqual(drawn[0]);
  });

  it.each([
    ["a quarter in", 60, 10, 2.5],
    ["the left edge", 10, 10, 0],
    ["without a duration", 60, 0, undefined],
  ])("a click %s seeks", (_what, clientX, duration, seconds) => {
    width = 200;
    ratio = 1;
    const onSeek = vi.fn();
    render(<WaveformView peaks={ramp(10)} currentTime={0} duration={duration} onSeek={onSeek} />);
    fireEvent.click(screen.getByTestId("waveform"), { clientX });
    if (seconds === undefined) expect(onSeek).not.toHaveBeenCalled();
    else expect(onSeek).toHaveBeenCalledWith(seconds);
  });

  it("is drawn again after the resize observer sets the same size", () => {
    width = 200;
    ratio = 1;
    // A real canvas forgets its drawing whenever its size is set, even to the size it has.
    const events: string[] = [];
    const widthSetter = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, "width")!;
    vi.spyOn(HTMLCanvasElement.prototype, "width", "set").mockImplementation(function (this: HTMLCanvasElement, value) {
      events.push("cleared");
      widthSetter.set!.call(this, value);
    });
    const observed: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          observed.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      render(<WaveformView peaks={ramp(50)} currentTime={3} duration={10} />);
      vi.mocked(HTMLCanvasElement.prototype.getContext).mockImplementation(function () {
        const context = { setTransform: vi.fn(), clearRect: vi.fn(), fillRect: vi.fn(() => events.push("bar")) };
        return context as unknown as CanvasRenderingContext2D;
      } as unknown as HTMLCanvasElement["getContext"]);
      expect(observed).toHaveLength(1);
      // The observer's first call comes once the box is laid out, with an unchanged width.
      observed[0]([], {} as ResizeObserver);
      const sinceCleared = events.slice(events.lastIndexOf("cleared") + 1);
      expect(sinceCleared.filter((event) => event === "bar")).toHaveLength(201);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("renders nothing without peaks", () => {
    const { container } = render(<WaveformView peaks={[]} currentTime={0} duration={10} />);
    expect(container).toBeEmptyDOMElement();
  });
});
