// The page's only way to the backend: named commands and events over the
// shell's script interface.

export type Unlisten = () => void;

interface ShellInterface {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __BRIGHTQUILL__?: ShellInterface;
  }
}

function shell(): ShellInterface {
  const bridge = window.__BRIGHTQUILL__;
  if (!bridge) throw "The Brightquill shell is not available.";
  return bridge;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Calls a backend command or shell service; rejects with the plain error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await shell().invoke(command, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** Listens to a backend event; the returned function stops listening. */
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  return shell().listen(event, (payload) => handler(payload as T));
}
