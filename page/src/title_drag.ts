// Tells the native side where the title strip can drag the window: from the end of the strip's
// controls to the right edge, for the viewport width it was measured at.

import type { Bridge } from "./bridge";

export interface ViewportHost {
  readonly innerWidth: number;
  addEventListener(type: "resize", listener: () => void): void;
}

// At once and after every resize: the native side drags only while the width it was told
// matches the window.
// Answers the send, for a change of the strip's controls that comes without a resize.
export function reportTitlebarDragRegion(bridge: Bridge, host: ViewportHost, left: () => number): () => void {
  const send = () => {
    // A refusal leaves the window without a drag strip; there is nothing to tell the user.
    bridge({ action: "titlebarDragRegion", left: left(), viewportWidth: host.innerWidth }).catch(() => undefined);
  };
  send();
  host.addEventListener("resize", send);
  return send;
}
