"""The page's workers: Blob workers start under the page's policy, scripts from a file path do
not, and the TypeScript libraries come from the bundle."""

BLOB_WORKER = """
const done = arguments[arguments.length - 1];
try {
  const url = URL.createObjectURL(new Blob(["postMessage(6 * 7)"], { type: "text/javascript" }));
  const worker = new Worker(url);
  worker.onmessage = (event) => done(String(event.data));
  worker.onerror = () => done("error");
  setTimeout(() => done("timeout"), 5000);
} catch (reason) { done("refused: " + reason); }
"""

EVAL_IN_WORKER = """
const done = arguments[arguments.length - 1];
const url = URL.createObjectURL(new Blob(["try { eval('1'); postMessage('eval ran'); } catch (e) { postMessage('no eval'); }"]));
const worker = new Worker(url);
worker.onmessage = (event) => done(String(event.data));
worker.onerror = () => done("error");
setTimeout(() => done("timeout"), 5000);
"""


def test_blob_workers_start_and_keep_the_policy(launch):
    app = launch()
    app.wait_for("the page", lambda: app.tabs())
    assert app.run_async(BLOB_WORKER) == "42"
    assert app.run_async(EVAL_IN_WORKER) in ("no eval", "error")

    libraries = app.bridge({"action": "typeScriptLibraries"})["value"]
    paths = {entry["path"] for entry in libraries}
    assert "/__inkhollow_ts_libs__/lib.es5.d.ts" in paths
    assert all(path.startswith("/__inkhollow_ts_libs__/lib") for path in paths)
