// Whether a password is remembered for the server in the connection fields.
// The keyring may be slow to answer, so it is asked once the typing rests,
// one question at a time, and only the answer for the latest fields shows.

/** How long the fields rest before a typed server is asked about, in milliseconds. */
export const typingPause = 500;

export interface PasswordProbe<S> {
  /** The fields changed by typing: asks once they have rested for the pause. */
  typed(server: S | undefined): void;
  /** The fields changed at once (a chosen server, another protocol): asks now. */
  changed(server: S | undefined): void;
  /** The dialog closed: no more questions and no more answers. */
  stop(): void;
}

/** `show` gets false at every change and the answer when it comes; a failed question counts as no. */
export function passwordProbe<S>(
  ask: (server: S) => Promise<boolean>,
  show: (remembered: boolean) => void,
  pause = typingPause,
): PasswordProbe<S> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let waiting: { server: S } | undefined;
  let asking = false;
  let generation = 0;
  let stopped = false;

  const next = () => {
    if (asking || !waiting || stopped) return;
    const { server } = waiting;
    waiting = undefined;
    const asked = generation;
    asking = true;
    ask(server)
      .then(
        (remembered) => {
          if (asked === generation && !stopped) show(remembered);
        },
        () => undefined,
      )
      .finally(() => {
        asking = false;
        next();
      });
  };

  const change = (server: S | undefined, wait: boolean) => {
    generation++;
    clearTimeout(timer);
    timer = undefined;
    waiting = undefined;
    if (stopped) return;
    show(false);
    if (server === undefined) return;
    if (!wait) {
      waiting = { server };
      next();
      return;
    }
    timer = setTimeout(() => {
      timer = undefined;
      waiting = { server };
      next();
    }, pause);
  };

  return {
    typed: (server) => change(server, true),
    changed: (server) => change(server, false),
    stop() {
      stopped = true;
      clearTimeout(timer);
      timer = undefined;
      waiting = undefined;
    },
  };
}
