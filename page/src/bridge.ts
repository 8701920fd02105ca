// The one way the page talks to the native side: a script message with reply named "native".

import { bridgeUnavailableText } from "./messages";

export type BridgeMessage = { action: string } & Record<string, unknown>;

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface BridgeHost {
  webkit?: { messageHandlers?: { native?: NativeHandler } };
}

// Raised when the page runs outside the application (a plain browser).
export class BridgeUnavailableError extends Error {
  constructor() {
    super(bridgeUnavailableText);
    this.name = "BridgeUnavailableError";
  }
}

export type Bridge = (message: BridgeMessage) => Promise<unknown>;

function nativeHandler(host: BridgeHost): NativeHandler | undefined {
  const handler = host.webkit?.messageHandlers?.native;
  return handler && typeof handler.postMessage === "function" ? handler : undefined;
}

export function bridgeAvailable(host: BridgeHost): boolean {
  return nativeHandler(host) !== undefined;
}

// The native side rejects with one user sentence; keep exactly that sentence as the message.
function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string") return new Error(reason);
  return new Error(String(reason));
}

export function makeBridge(host: BridgeHost): Bridge {
  return async (message) => {
    const handler = nativeHandler(host);
    if (!handler) throw new BridgeUnavailableError();
    try {
      return await handler.postMessage(message);
    } catch (reason) {
      throw asError(reason);
    }
  };
}
