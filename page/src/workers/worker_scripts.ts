// Worker scripts come from the native side (a file page cannot start a worker from its own
// folder): each is fetched once by its action and started from a Blob URL. A script that is
// missing disables only the feature that needs it.

import type { Bridge } from "../bridge";

export const workerActions = [
  "extractionWorker",
  "listWorker",
  "csvWorker",
  "jsonValidationWorker",
  "outlineWorker",
  "filterViewWorker",
  "jsonExplorerWorker",
  "openFileSearchWorker",
  "typeScriptWorker",
] as const;
export type WorkerAction = (typeof workerActions)[number];

export interface WorkerFactory {
  // The running worker for the script's text.
  start(script: string): Worker;
}

const blobWorkers: WorkerFactory = {
  start(script) {
    const url = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
    try {
      return new Worker(url);
    } finally {
      // The worker has fetched its script once it is made; the URL is not needed again.
      setTimeout(() => URL.revokeObjectURL(url), 0);
    }
  },
};

export class WorkerScripts {
  private readonly scripts = new Map<WorkerAction, Promise<string>>();

  constructor(
    private readonly bridge: Bridge,
    private readonly factory: WorkerFactory = blobWorkers,
  ) {}

  // The script's text, asked for once; a failed request may be tried again.
  script(action: WorkerAction): Promise<string> {
    let text = this.scripts.get(action);
    if (!text) {
      text = this.bridge({ action }).then((reply) => {
        if (typeof reply !== "string") throw new Error("The worker script is unavailable.");
        return reply;
      });
      text.catch(() => this.scripts.delete(action));
      this.scripts.set(action, text);
    }
    return text;
  }

  // A new worker running the script, or the reason it cannot start.
  async start(action: WorkerAction): Promise<Worker> {
    return this.factory.start(await this.script(action));
  }
}

export interface TypeScriptLibrary {
  path: string;
  text: string;
}

export async function typeScriptLibraries(bridge: Bridge): Promise<TypeScriptLibrary[]> {
  const reply = await bridge({ action: "typeScriptLibraries" });
  if (!Array.isArray(reply)) return [];
  return reply.filter((entry): entry is TypeScriptLibrary => typeof entry?.path === "string" && typeof entry?.text === "string");
}

export const workerFailedText = "The tool stopped with an error.";

export function answerOf<T>(data: unknown): T {
  const answer = typeof data === "object" && data !== null ? (data as Record<string, unknown>) : {};
  if (answer["ok"] === true) return answer["result"] as T;
  throw new Error(typeof answer["error"] === "string" ? answer["error"] : workerFailedText);
}

// One request in a fresh worker, which is ended once it answers.
export async function runInWorker<T>(scripts: WorkerScripts, action: WorkerAction, request: unknown): Promise<T> {
  const worker = await scripts.start(action);
  try {
    return await new Promise<T>((resolve, reject) => {
      worker.onmessage = (event) => {
        try {
          resolve(answerOf<T>(event.data));
        } catch (reason) {
          reject(reason);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        reject(new Error(workerFailedText));
      };
      worker.postMessage(request);
    });
  } finally {
    worker.terminate();
  }
}
