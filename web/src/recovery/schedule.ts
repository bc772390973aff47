// When checkpoints are written: one scheduled at a time, a second after the
// first change that found none scheduled; a change during a write schedules
// the next one when the write ends.

export interface CheckpointClock {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realClock: CheckpointClock = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const checkpointDelay = 1000;

export class CheckpointSchedule {
  /** Recovery writes only once the start-up restore has run. */
  enabled = false;
  /** A window close is running; it writes the final workspace itself. */
  closing = false;
  private changes = 0;
  private timer: unknown;
  private writing = false;

  constructor(
    private readonly write: () => Promise<void>,
    private readonly failed: (error: unknown) => void,
    private readonly clock: CheckpointClock = realClock,
  ) {}

  get changeCount(): number {
    return this.changes;
  }

  get busy(): boolean {
    return this.writing;
  }

  /** Counts a change and schedules a write when none is scheduled or running. */
  change(): void {
    this.changes++;
    this.schedule();
  }

  private schedule(): void {
    if (!this.enabled || this.closing || this.timer !== undefined || this.writing) return;
    this.timer = this.clock.set(() => void this.fire(), checkpointDelay);
  }

  /** Drops the scheduled write (a close writes itself). */
  cancel(): void {
    if (this.timer === undefined) return;
    this.clock.clear(this.timer);
    this.timer = undefined;
  }

  private async fire(): Promise<void> {
    this.timer = undefined;
    const noted = this.changes;
    this.writing = true;
    try {
      await this.write();
    } catch (error) {
      this.failed(error);
    } finally {
      this.writing = false;
    }
    if (this.changes !== noted && !this.closing) this.schedule();
  }
}
