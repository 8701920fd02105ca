import assert from "node:assert/strict";
import { test } from "node:test";
import { elapsedText, isLauncherState, portNumber, stateLines } from "../src/skyferry/skyferry_state";

test("the state lines follow the install queue's reply", () => {
  assert.deepEqual(stateLines({ installed: true, terminalInstalled: true, needsOfficialInstall: false }), [
    "Skyferry CLI is installed.",
    "The skyferry command is available in a terminal.",
  ]);
  assert.deepEqual(stateLines({ installed: true, terminalInstalled: false, needsOfficialInstall: true }), [
    "Skyferry CLI is installed.",
    "No skyferry command is available in a terminal.",
    "The official CLI needs to be installed.",
  ]);
  assert.equal(isLauncherState({ installed: true, terminalInstalled: false, needsOfficialInstall: true, setupError: "x" }), true);
  assert.equal(isLauncherState({ installed: "yes", terminalInstalled: false, needsOfficialInstall: true }), false);
  assert.equal(isLauncherState(null), false);
});

test("elapsed time and ports as typed", () => {
  assert.equal(elapsedText(0), "0:00");
  assert.equal(elapsedText(65_400), "1:05");
  assert.equal(portNumber(" 8080 "), 8080);
  assert.equal(portNumber("80.5"), null);
  assert.equal(portNumber(""), null);
  assert.equal(portNumber("0"), 0, "the native side refuses it with its own sentence");
});
