// The message loop of every worker script: one request in, {ok, result} or {ok, error} out.

interface WorkerScope {
  onmessage: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown): void;
}

export type WorkerAnswer<T> = { ok: true; result: T } | { ok: false; error: string };

export function serve<Request, Result>(handle: (request: Request) => Result): void {
  const scope = globalThis as unknown as WorkerScope;
  scope.onmessage = (event) => {
    let answer: WorkerAnswer<Result>;
    try {
      answer = { ok: true, result: handle(event.data as Request) };
    } catch (reason) {
      answer = { ok: false, error: reason instanceof Error ? reason.message : String(reason) };
    }
    scope.postMessage(answer);
  };
}
