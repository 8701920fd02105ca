// What the Skyferry panel says about the CLI, from the install queue's state reply.

export interface LauncherState {
  installed: boolean;
  terminalInstalled: boolean;
  needsOfficialInstall: boolean;
  setupError?: string;
}

export function isLauncherState(value: unknown): value is LauncherState {
  if (typeof value !== "object" || value === null) return false;
  const state = value as Record<string, unknown>;
  return (
    typeof state.installed === "boolean" &&
    typeof state.terminalInstalled === "boolean" &&
    typeof state.needsOfficialInstall === "boolean" &&
    (state.setupError === undefined || typeof state.setupError === "string")
  );
}

export function stateLines(state: LauncherState): string[] {
  const lines = [state.installed ? "Skyferry CLI is installed." : "Skyferry CLI is not installed."];
  lines.push(
    state.terminalInstalled
      ? "The skyferry command is available in a terminal."
      : "No skyferry command is available in a terminal.",
  );
  if (state.needsOfficialInstall) lines.push("The official CLI needs to be installed.");
  return lines;
}

// "0:07", "1:05": the time an install has been running.
export function elapsedText(milliseconds: number): string {
  const seconds = Math.max(0, Math.floor(milliseconds / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

// A port as typed: a whole number, else null (the native side says which numbers it takes).
export function portNumber(text: string): number | null {
  const trimmed = text.trim();
  return /^\d{1,9}$/.test(trimmed) ? Number(trimmed) : null;
}
