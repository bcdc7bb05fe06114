/** What a send takes: the lines of that moment and the edit count they include. */
export interface Snapshot<T> {
  lines: T;
  version: number;
}

export type SaveOutcome = { ok: true; version: number } | { ok: false; error: unknown };

/**
 * Sends one request at a time, in the order asked for, each with the lines as they are
 * when it goes out, so an older body can never land after a newer one. Saves asked for
 * while others wait are one save.
 */
export class SaveQueue<T> {
  private tail: Promise<unknown> = Promise.resolve();
  private waitingSave: Promise<SaveOutcome> | null = null;
  private unsettled = 0;

  constructor(private readonly take: () => Snapshot<T>) {}

  get busy(): boolean {
    return this.unsettled > 0;
  }

  save(send: (lines: T) => Promise<void>): Promise<SaveOutcome> {
    if (this.waitingSave) return this.waitingSave;
    const outcome = this.enqueue(send, () => {
      if (this.waitingSave === outcome) this.waitingSave = null;
    });
    this.waitingSave = outcome;
    return outcome;
  }

  /** Goes after every save asked for so far; saves asked for later go after it. */
  submit(send: (lines: T) => Promise<void>): Promise<SaveOutcome> {
    this.waitingSave = null;
    return this.enqueue(send);
  }

  private enqueue(send: (lines: T) => Promise<void>, onStart?: () => void): Promise<SaveOutcome> {
    this.unsettled += 1;
    const outcome = this.tail.then(async (): Promise<SaveOutcome> => {
      onStart?.();
      const snapshot = this.take();
      try {
        await send(snapshot.lines);
        return { ok: true, version: snapshot.version };
      } catch (error) {
        return { ok: false, error };
      } finally {
        this.unsettled -= 1;
      }
    });
    this.tail = outcome;
    return outcome;
  }
}
