#!/usr/bin/python3
"""An independent reader and writer of locked files, checked against the engine.

Usage: cross_check.py ENGINE MAKE_KEY_MATERIAL
Written from the file layout alone with the `cryptography` package and hashlib, so a mistake
that both directions of the engine share (counter, labels, AAD span, layer order) shows here.
"""
import base64
import hashlib
import hmac
import json
import os
import struct
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as asym
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

ENGINE, MAKE_MATERIAL = sys.argv[1], sys.argv[2]
BEGIN = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----"
END = "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----"
CIPHER_LINE = "Cipher: 4D-IZER \u00b7 Proprietary 4-Layer Vault"
DOC_LABELS = [b"GW++CRYPTO4::L1::CHACHA20::", b"GW++CRYPTO4::L2::AES-CBC::", b"GW++CRYPTO4::L3::AES-GCM::"]
REC_LABELS = [b"GW++CRYPTO4-REC::L1::CHACHA20::", b"GW++CRYPTO4-REC::L2::AES-CBC::",
              b"GW++CRYPTO4-REC::L3::AES-GCM::"]
OAEP = asym.OAEP(mgf=asym.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
failures = []


def check(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")


# --- key material -------------------------------------------------------------------------
def assemble(fragments, mask):
    data = b"".join(base64.b64decode(f, validate=True) for f in fragments)
    return bytes(b ^ mask[i % 32] ^ ((i * 131 + 71) % 256) for i, b in enumerate(data))


work = tempfile.mkdtemp(prefix="gwpp-cross-")
material_path = os.path.join(work, "key-material.json")
subprocess.run(["/usr/bin/python3", MAKE_MATERIAL, material_path], check=True)
stored = json.load(open(material_path))
mask_a, mask_b = base64.b64decode(stored["mask_a"]), base64.b64decode(stored["mask_b"])
PEPPER = assemble(stored["pepper"], mask_a)
APP_PUBLIC = serialization.load_der_public_key(assemble(stored["public_key"], mask_a))
APP_PRIVATE = serialization.load_der_private_key(assemble(stored["private_key"], mask_b), None)
assert len(PEPPER) == 32


def engine(command, request):
    run = subprocess.run([ENGINE, command], input=json.dumps(request).encode(), capture_output=True,
                         env=dict(os.environ, GWPP_KEY_MATERIAL=material_path))
    if run.returncode != 0:
        if command == "lock":
            sys.exit("lock failed: " + run.stderr.decode())
        return None, run.stderr.decode()
    if command == "lock" and "text" not in json.loads(run.stdout):
        sys.exit(f"lock gave {run.stdout!r}")
    return json.loads(run.stdout), None


# --- the layers ---------------------------------------------------------------------------
def chacha(key, nonce, data):
    return Cipher(algorithms.ChaCha20(key, struct.pack("<I", 1) + nonce), None).encryptor().update(data)


def cbc_seal(key, iv, data):
    padder = padding.PKCS7(128).padder()
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(padder.update(data) + padder.finalize()) + enc.finalize()


def cbc_open(key, iv, data):
    dec = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(dec.update(data) + dec.finalize()) + unpadder.finalize()


def layer_keys(secret, salt, iterations, n1, iv2, n3, labels=DOC_LABELS, suffix=b"", vault_key=None):
    master = hashlib.pbkdf2_hmac("sha512", secret + b"\0" + PEPPER + suffix, salt, iterations, 64)
    if vault_key is not None:
        master = hmac.new(master, vault_key, "sha512").digest()
    return [hmac.new(master, label + value, "sha512").digest()[:32]
            for label, value in zip(labels, (n1, iv2, n3))]


def seal(keys, k4, n1, iv2, n3, n4, aad, payload, layer2=None):
    c2 = layer2 if layer2 is not None else cbc_seal(keys[1], iv2, chacha(keys[0], n1, payload))
    c3 = AESGCM(keys[2]).encrypt(n3, c2, aad)
    return AESGCM(k4).encrypt(n4, c3, aad)


def open_layers(keys, k4, n1, iv2, n3, n4, aad, sealed):
    c3 = AESGCM(k4).decrypt(n4, sealed, aad)
    c2 = AESGCM(keys[2]).decrypt(n3, c3, aad)
    return chacha(keys[0], n1, cbc_open(keys[1], iv2, c2))


# --- reading what the engine wrote -----------------------------------------------------------
def read_locked(text, password, private_key=APP_PRIVATE):
    lines = text.split("\n")
    check("last line feed", text.endswith(END + "\n"), True)
    body = "".join(l for l in lines[1:-2] if l and ":" not in l[:10])
    for line in lines[1:-2]:
        if line and ":" not in line[:10]:
            check("body line length", len(line) <= 76, True)
    data = base64.b64decode(body, validate=True)
    version = data[7]
    at = 8
    flags = digest = None
    if version == 3:
        flags, digest = data[8], data[9:41]
        at = 41
    iterations, = struct.unpack(">I", data[at:at + 4])
    salt, n1, iv2, n3, n4 = (data[at + 4:at + 36], data[at + 36:at + 48], data[at + 48:at + 64],
                             data[at + 64:at + 76], data[at + 76:at + 88])
    n, = struct.unpack(">H", data[at + 88:at + 90])
    wrapped = data[at + 90:at + 90 + n]
    aad, sealed = data[:at + 90 + n], data[at + 90 + n:]
    k4 = private_key.decrypt(wrapped, OAEP)
    plain = open_layers(layer_keys(password, salt, iterations, n1, iv2, n3), k4, n1, iv2, n3, n4, aad, sealed)
    return version, flags, digest, iterations, plain


def read_envelope(text, answer, private_key=APP_PRIVATE):
    line = next(l for l in text.split("\n") if l.startswith("Recovery: "))
    data = base64.b64decode(line[10:], validate=True)
    shift = 32 if data[:8] == b"GW++RC3\x01" else 0
    iterations, q = struct.unpack(">IH", data[8 + shift:14 + shift])
    question = data[14 + shift:14 + shift + q].decode()
    b = 14 + shift + q
    salt, n1, iv2, n3, n4 = data[b:b + 32], data[b + 32:b + 44], data[b + 44:b + 60], data[b + 60:b + 72], data[b + 72:b + 84]
    r, = struct.unpack(">H", data[b + 84:b + 86])
    wrapped_r = data[b + 86:b + 86 + r]
    o_at = b + 86 + r
    o, = struct.unpack(">H", data[o_at:o_at + 2])
    wrapped_o = data[o_at + 2:o_at + 2 + o]
    aad, sealed = data[:o_at + 2 + o], data[o_at + 2 + o:]
    vault_key, outer = private_key.decrypt(wrapped_r, OAEP), private_key.decrypt(wrapped_o, OAEP)
    keys = layer_keys(answer, salt, iterations, n1, iv2, n3, REC_LABELS, b"::GWPP-RECOVERY-V2", vault_key)
    return data[:8], iterations, question, open_layers(keys, outer, n1, iv2, n3, n4, aad, sealed)


personal = rsa.generate_private_key(public_exponent=65537, key_size=2048)
spki = personal.public_key().public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)
pkcs8_pem = personal.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                   serialization.NoEncryption()).decode()
card = {"id": "k", "position": 4, "src": "data:image/png;base64,AAAA", "width": 12.5}

reply, error = engine("lock", {"text": "plain \u00e9", "password": "pw"})
if error:
    sys.exit("lock failed: " + error)
version, flags, digest, iterations, plain = read_locked(reply["text"], b"pw")
check("v1 version", version, 1)
check("v1 iterations", iterations, 210000)
check("v1 payload", plain, "plain \u00e9".encode())

reply, error = engine("lock", {"text": "with card", "password": "pw", "image_cards": [card],
                               "recovery": {"question": "Why?", "answer": "An Answer"}})
version, flags, digest, iterations, plain = read_locked(reply["text"], b"pw")
check("v2 version", version, 2)
check("v2 bundle", plain, json.dumps({"v": 1, "text": "with card", "imageCards": [card]},
                                     separators=(",", ":")).encode())
tag, rec_iterations, question, password = read_envelope(reply["text"], b"an answer")
check("RC2 tag", tag, b"GW++RC2\x01")
check("RC2 iterations", rec_iterations, 260000)
check("RC2 question", question, "Why?")
check("RC2 password", password, b"pw")

reply, error = engine("lock", {"text": "personal", "password": "pw",
                               "personal_key": {"spki_b64": base64.b64encode(spki).decode(),
                                                "require_private_key": True},
                               "recovery": {"question": "Q3?", "answer": "x y"}})
version, flags, digest, iterations, plain = read_locked(reply["text"], b"pw", personal)
check("v3 version", version, 3)
check("v3 flags", flags, 2)
check("v3 digest", digest, hashlib.sha256(spki).digest())
check("v3 payload", plain, b"personal")
fingerprint = "-".join("GWPP-K-" + digest[i:i + 8].hex().upper() for i in range(0, 32, 8))
check("v3 key-id line", reply["text"].split("\n")[3], "Key-ID: " + fingerprint)
tag, _, _, password = read_envelope(reply["text"], b"x y", personal)
check("RC3 tag", tag, b"GW++RC3\x01")


# --- writing what the engine must read ---------------------------------------------------------
def container(version, payload, password=b"pw", flags=0, public=APP_PUBLIC, k4=None, layer2=None):
    salt, n1, iv2, n3, n4 = os.urandom(32), os.urandom(12), os.urandom(16), os.urandom(12), os.urandom(12)
    k4 = k4 if k4 is not None else os.urandom(32)
    iterations = 150000
    head = b"GW++CR4" + bytes([version])
    if version == 3:
        der = public.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
        head += bytes([flags]) + hashlib.sha256(der).digest()
    wrapped = public.encrypt(k4, OAEP)
    head += struct.pack(">I", iterations) + salt + n1 + iv2 + n3 + n4 + struct.pack(">H", len(wrapped)) + wrapped
    keys = layer_keys(password, salt, iterations, n1, iv2, n3)
    return head + seal(keys, k4[:32].ljust(32, b"\0"), n1, iv2, n3, n4, head, payload, layer2)


def envelope(tag, password, answer=b"my answer", public=APP_PUBLIC, outer=None):
    salt, n1, iv2, n3, n4 = os.urandom(32), os.urandom(12), os.urandom(16), os.urandom(12), os.urandom(12)
    vault_key, outer = os.urandom(32), outer if outer is not None else os.urandom(32)
    question = "Old question?".encode()
    iterations = 120000
    if tag == 1:
        nonce = os.urandom(12)
        head = b"GW++RC1\x01" + struct.pack(">IH", iterations, len(question)) + question + salt + nonce
        head += struct.pack(">H", 256) + public.encrypt(vault_key, OAEP)
        p1 = hashlib.pbkdf2_hmac("sha512", answer + b"\0" + PEPPER + b"::GWPP-RECOVERY-V1", salt, iterations, 32)
        key = hmac.new(p1, vault_key, "sha512").digest()[:32]
        return head + AESGCM(key).encrypt(nonce, password, head)
    head = b"GW++RC2\x01" + struct.pack(">IH", iterations, len(question)) + question + salt + n1 + iv2 + n3 + n4
    for secret in (vault_key, outer):
        wrapped = public.encrypt(secret, OAEP)
        head += struct.pack(">H", len(wrapped)) + wrapped
    keys = layer_keys(answer, salt, iterations, n1, iv2, n3, REC_LABELS, b"::GWPP-RECOVERY-V2", vault_key)
    return head + seal(keys, outer[:32].ljust(32, b"\0"), n1, iv2, n3, n4, head, password)


def armored(data, recovery=None, version=1):
    b64 = base64.b64encode(data).decode()
    lines = [BEGIN, f"Format: GWPP-CRYPTO4-V{version}", CIPHER_LINE]
    if recovery is not None:
        lines.append("Recovery: " + base64.b64encode(recovery).decode())
    lines += [b64[i:i + 76] for i in range(0, len(b64), 76)] + [END, ""]
    return "\n".join(lines)


bundle = json.dumps({"v": 1, "text": "from python", "imageCards": [card, dict(card, width=0)]},
                    separators=(",", ":")).encode()
cases = [
    ("v1", armored(container(1, "from python \u2713".encode())), {}, ("from python \u2713", [], False)),
    ("v2", armored(container(2, bundle), version=2), {}, ("from python", [card], True)),
    ("v3 text", armored(container(3, b"sealed to me", public=personal.public_key())),
     {"private_key": pkcs8_pem}, ("sealed to me", [], False)),
    ("v3 bundle", armored(container(3, bundle, flags=1, public=personal.public_key())),
     {"private_key": pkcs8_pem}, ("from python", [card], True)),
]
for name, text, extra, (want_text, want_cards, want_bundle) in cases:
    reply, error = engine("unlock", dict({"text": text, "password": "pw"}, **extra))
    check(name + " error", error, None)
    if reply:
        check(name + " text", reply["text"], want_text)
        check(name + " cards", reply["image_cards"], want_cards)
        check(name + " has_bundle", reply["has_bundle"], want_bundle)

body = container(1, b"recover me")
for name, env in [("RC2", envelope(2, b"pw")), ("RC1", envelope(1, b"pw"))]:
    reply, error = engine("recover", {"text": armored(body, env), "answer": "  MY   Answer"})
    check(name + " error", error, None)
    check(name + " text", reply and reply["text"], "recover me")

# Sentences only a forged container reaches: the outer layer is intact, what is under it is not.
refusals = [
    ("unlock", {"text": armored(container(1, b"", layer2=os.urandom(32))), "password": "pw"},
     "Incorrect password or corrupted locked file."),
    ("unlock", {"text": armored(container(1, b"\xff\xfe")), "password": "pw"},
     "Incorrect password or invalid UTF-8 plaintext."),
    ("unlock", {"text": armored(container(1, b"x", k4=os.urandom(31))), "password": "pw"},
     "Invalid Length"),
    ("unlock", {"text": armored(container(2, b'{"text":"a","text":"b"}'), version=2), "password": "pw"},
     "This locked file bundle is damaged or corrupted."),
    ("unlock", {"text": armored(container(1, b"x", public=personal.public_key())), "password": "pw"},
     "This file could not be unwrapped by this Glyphwick++ vault key."),
    ("recover", {"text": armored(body, envelope(2, b"pw", outer=os.urandom(31))), "answer": "my answer"},
     "Invalid Length"),
    ("recover", {"text": armored(body, envelope(1, b"pw")), "answer": "not it"},
     "Incorrect recovery answer."),
    ("recover", {"text": armored(body, envelope(2, b"\xc3")), "answer": "my answer"},
     "Incorrect recovery answer."),
]
for command, request, want in refusals:
    reply, error = engine(command, request)
    check(f"{command} refusal {want}", error, want)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("cross-check passed")
