// Personal keys as the lock dialog reads them from a key file: the public key as base64 SPKI,
// taken from a public key file or worked out from a private one.

const pemBlock = /-----BEGIN ([A-Z0-9+ ]+)-----([\s\S]*?)-----END \1-----/;

export const keyFileUnreadableText = "Choose a public or private key file in PEM or Glyphwick++ key armor.";

function base64Body(body: string): string {
  // Armor header lines ("Name: value") come before the base64 text.
  return body
    .split(/\r?\n/)
    .filter((line) => line.trim() !== "" && !line.includes(":"))
    .join("")
    .replace(/\s+/g, "");
}

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const raw = atob(base64);
  const bytes = new Uint8Array(new ArrayBuffer(raw.length));
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function base64Of(bytes: ArrayBuffer): string {
  let raw = "";
  for (const byte of new Uint8Array(bytes)) raw += String.fromCharCode(byte);
  return btoa(raw);
}

// By the words of the label, so encrypted private keys and the own armor count as private.
function isPrivateLabel(label: string): boolean {
  const words = label.split(" ");
  return words.includes("PRIVATE") && words[words.length - 1] === "KEY";
}

export function isPrivateKeyText(text: string): boolean {
  const block = pemBlock.exec(text);
  return block !== null && isPrivateLabel(block[1]);
}

// The base64 SPKI of the key in the file text; throws the sentence above when there is none.
export async function publicKeyOf(text: string): Promise<string> {
  const block = pemBlock.exec(text);
  if (!block) throw new Error(keyFileUnreadableText);
  const body = base64Body(block[2]);
  if (block[1] === "PUBLIC KEY") return body;
  if (!isPrivateLabel(block[1]) || !globalThis.crypto?.subtle) throw new Error(keyFileUnreadableText);
  try {
    const algorithm = { name: "RSA-OAEP", hash: "SHA-256" };
    const key = await crypto.subtle.importKey("pkcs8", bytesOf(body), algorithm, true, ["decrypt"]);
    const jwk = await crypto.subtle.exportKey("jwk", key);
    const publicKey = await crypto.subtle.importKey("jwk", { kty: "RSA", n: jwk.n, e: jwk.e }, algorithm, true, ["encrypt"]);
    return base64Of(await crypto.subtle.exportKey("spki", publicKey));
  } catch {
    throw new Error(keyFileUnreadableText);
  }
}
