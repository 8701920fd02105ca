// How the status line writes the application's CPU and memory use, and the history it keeps.

export interface Usage {
  cpuPercent?: number;
  residentBytes?: number;
}

export const historyLength = 60;

export function readUsage(reply: unknown): Usage {
  const usage: Usage = {};
  if (reply && typeof reply === "object") {
    const { cpuPercent, residentBytes } = reply as Record<string, unknown>;
    if (typeof cpuPercent === "number" && Number.isFinite(cpuPercent)) usage.cpuPercent = cpuPercent;
    if (typeof residentBytes === "number" && Number.isFinite(residentBytes)) usage.residentBytes = residentBytes;
  }
  return usage;
}

// "CPU 3 % · 184 MB"; the first answer has memory alone.
export function usageText(usage: Usage): string {
  const parts: string[] = [];
  if (usage.cpuPercent !== undefined) parts.push(`CPU ${Math.round(usage.cpuPercent)} %`);
  if (usage.residentBytes !== undefined) parts.push(`${Math.round(usage.residentBytes / 1_048_576)} MB`);
  return parts.join(" \u00B7 ");
}

// The last samples of the CPU share, oldest first.
export function pushSample(history: readonly number[], value: number): number[] {
  const next = [...history, value];
  return next.length > historyLength ? next.slice(next.length - historyLength) : next;
}

// Polyline points for a sparkline of width × height; the scale grows past 100 % when needed.
export function sparklinePoints(history: readonly number[], width: number, height: number): string {
  if (history.length === 0) return "";
  const top = Math.max(100, ...history);
  const step = history.length > 1 ? width / (historyLength - 1) : 0;
  const start = width - step * (history.length - 1);
  return history
    .map((value, i) => `${(start + i * step).toFixed(1)},${(height - (value / top) * height).toFixed(1)}`)
    .join(" ");
}
