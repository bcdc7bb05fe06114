import { describe, expect, it } from "vitest";
import { deferred } from "../test/deferred";
import { SaveQueue, type Snapshot } from "./saveQueue";

/** A queue over a text that the test edits, with every send recorded and held. */
function setup() {
  const state: Snapshot<string> = { lines: "v0", version: 0 };
  const queue = new SaveQueue(() => ({ ...state }));
  const sends: { kind: string; lines: string; done: ReturnType<typeof deferred<void>> }[] = [];
  const sender = (kind: string) => (lines: string) => {
    const done = deferred();
    sends.push({ kind, lines, done });
    return done.promise;
  };
  const edit = (text: string) => {
    state.lines = text;
    state.version += 1;
  };
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { queue, sends, save: sender("save"), submit: sender("submit"), edit, tick };
}

describe("the save queue", () => {
  it("sends one at a time; saves asked for meanwhile become one, with the newest lines", async () => {
    const { queue, sends, save, edit, tick } = setup();
    edit("a");
    const first = queue.save(save);
    await tick();
    edit("b");
    const second = queue.save(save);
    edit("c");
    const third = queue.save(save);
    await tick();
    expect(sends.map((s) => s.lines)).toEqual(["a"]);
    expect(queue.busy).toBe(true);
    sends[0].done.resolve();
    await tick();
    expect(sends.map((s) => s.lines)).toEqual(["a", "c"]);
    sends[1].done.resolve();
    expect(await first).toEqual({ ok: true, version: 1 });
    expect(await second).toEqual({ ok: true, version: 3 });
    expect(third).toBe(second);
    expect(queue.busy).toBe(false);
  });

  it("a failed save reports its error and the next one still goes", async () => {
    const { queue, sends, save, edit, tick } = setup();
    edit("a");
    const first = queue.save(save);
    await tick();
    sends[0].done.reject(new Error("refused"));
    expect(await first).toEqual({ ok: false, error: new Error("refused") });
    edit("b");
    const second = queue.save(save);
    await tick();
    sends[1].done.resolve();
    expect(await second).toEqual({ ok: true, version: 2 });
  });

  it("a submit waits for the running save; a save asked for after it goes after it", async () => {
    const { queue, sends, save, submit, edit, tick } = setup();
    edit("a");
    void queue.save(save);
    await tick();
    edit("b");
    const submitted = queue.submit(submit);
    edit("c");
    const later = queue.save(save);
    await tick();
    expect(sends.map((s) => s.kind)).toEqual(["save"]);
    sends[0].done.resolve();
    await tick();
    expect(sends.map((s) => `${s.kind}:${s.lines}`)).toEqual(["save:a", "submit:c"]);
    sends[1].done.resolve();
    expect(await submitted).toEqual({ ok: true, version: 3 });
    await tick();
    expect(sends.map((s) => `${s.kind}:${s.lines}`)).toEqual(["save:a", "submit:c", "save:c"]);
    sends[2].done.resolve();
    expect(await later).toEqual({ ok: true, version: 3 });
  });
});
