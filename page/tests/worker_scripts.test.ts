import assert from "node:assert/strict";
import { test } from "node:test";
import type { BridgeMessage } from "../src/bridge";
import { typeScriptLibraries, WorkerScripts } from "../src/workers/worker_scripts";

test("each script is asked for once and a failed one only for its own feature", async () => {
  const sent: string[] = [];
  const started: string[] = [];
  const workers = new WorkerScripts(
    async (message: BridgeMessage) => {
      sent.push(message.action);
      if (message.action === "csvWorker") throw new Error("The file “csv-worker.js” couldn’t be opened.");
      return `// ${message.action}`;
    },
    { start: (script) => (started.push(script), {} as Worker) },
  );
  await workers.start("outlineWorker");
  await workers.start("outlineWorker");
  await assert.rejects(workers.start("csvWorker"), /csv-worker/);
  await assert.rejects(workers.start("csvWorker"), /csv-worker/, "tried again, not cached");
  await workers.start("listWorker");
  assert.deepEqual(sent, ["outlineWorker", "csvWorker", "csvWorker", "listWorker"]);
  assert.deepEqual(started, ["// outlineWorker", "// outlineWorker", "// listWorker"]);
});

test("the TypeScript libraries keep their virtual paths", async () => {
  const libs = await typeScriptLibraries(async () => [
    { path: "/__inkhollow_ts_libs__/lib.es5.d.ts", text: "declare var NaN: number;" },
    { path: 3 },
  ]);
  assert.deepEqual(libs, [{ path: "/__inkhollow_ts_libs__/lib.es5.d.ts", text: "declare var NaN: number;" }]);
});
