// One editor per test file: node:test hooks that start it, wait for the page and stop it again.
import { after, before } from "node:test";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeProfile, startEditor } from "./harness.mjs";
import { pageReady } from "./page.mjs";

/**
 * Registers a `before` hook that starts the editor and an `after` hook that stops it.
 *
 * Options, besides those of `startEditor` (`args`, `windowManager`, `serverArgs`, `cwd`, `program`):
 * - `home`: the profile to use (kept afterwards); a fresh one, removed afterwards, when not given.
 * - `folder`: the name of a folder made in the profile once the editor runs.
 * - `scratch`: a temporary folder of the file's own (`true`, or the prefix of its name), removed afterwards.
 * - `answers`: an empty dialog-answers file in the scratch folder, given to the editor.
 * - `env` and the options of `startEditor` may be functions of the session answering them (called in `before`).
 * - `prepare`: an async function of the session run before the editor starts.
 * - `started`: an async function of the session run once the editor is up (and the frame ready).
 * - `ready`: wait until the frame has started (default true).
 *
 * node:test runs a file's `before` hooks side by side, so set-up that must come before or
 * after the editor's start belongs in `prepare` or `started`, not in a hook of its own.
 *
 * The session's `home`, `folder`, `scratch` and `answers` are known right away; its `editor`
 * stands for the running editor (also after `restart`), so a file may take it once:
 * `const { editor, folder } = useEditor({ folder: "docs" });`. A test may `stop()`,
 * `start(options)` or `restart(options)` it; the options go over the file's own.
 */
export function useEditor({ home, folder, scratch, answers = false, env = {}, prepare, started, ready = true, ...start } = {}) {
  const ownHome = !home;
  const profile = home ?? makeProfile();
  const scratchDir = scratch || answers
    ? mkdtempSync(join(tmpdir(), typeof scratch === "string" ? scratch : "bq-e2e-scratch-"))
    : undefined;
  let current;
  const running = () => {
    if (!current) throw new Error("the editor is not running");
    return current;
  };
  const editor = new Proxy({}, {
    get: (_, key) => (key === "then" ? undefined : running()[key]),
    set: (_, key, value) => {
      running()[key] = value;
      return true;
    },
    has: (_, key) => key in running(),
  });

  const session = {
    editor,
    home: profile,
    folder: folder ? join(profile, folder) : undefined,
    scratch: scratchDir,
    answers: answers ? join(scratchDir, "dialog-answers") : undefined,
    /** Starts the editor (with `options` over the file's own); stops it again if it does not come up. */
    async start(options = {}) {
      const given = (value) => (typeof value === "function" ? value(session) : value);
      const { env: moreEnv, ...rest } = options;
      const environment = { ...given(env), ...(session.answers ? { BRIGHTQUILL_DIALOG_ANSWERS: session.answers } : {}), ...moreEnv };
      const merged = Object.fromEntries(Object.entries({ ...start, ...rest }).map(([key, value]) => [key, given(value)]));
      current = await startEditor({ ...merged, home: profile, env: environment });
      try {
        if (session.folder) mkdirSync(session.folder, { recursive: true });
        if (ready) await pageReady(current);
      } catch (error) {
        await session.stop();
        throw error;
      }
      return editor;
    },
    async stop() {
      const stopping = current;
      current = undefined;
      await stopping?.stop();
    },
    /** Stops the editor and starts it again in the same profile. */
    async restart(options = {}) {
      await session.stop();
      return session.start(options);
    },
  };

  before(async () => {
    await prepare?.(session);
    if (session.answers) writeFileSync(session.answers, "");
    await session.start();
    await started?.(session);
  });
  after(async () => {
    try {
      await session.stop();
    } finally {
      if (ownHome) rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      if (scratchDir) rmSync(scratchDir, { recursive: true, force: true });
    }
  });
  return session;
}
