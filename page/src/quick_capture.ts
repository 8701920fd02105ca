// Quick capture is a native panel above every window; the page only asks for it.

import type { Bridge } from "./bridge";
import type { Command } from "./commands";

export const quickCaptureLabel = "Quick Capture\u2026";

export function quickCaptureCommand(bridge: Bridge, say: (text: string) => void): Command {
  return {
    word: "quickCapture",
    label: quickCaptureLabel,
    run: () => bridge({ action: "quickCapture" }).catch((reason: unknown) => say(reason instanceof Error ? reason.message : String(reason))),
  };
}
