"""A simulated Hyperliquid host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

REST (plain HTTP), every request recorded in `requests`:
  POST /info      answers by the query's "type": "meta", "metaAndAssetCtxs",
                  "spotMetaAndAssetCtxs", "allMids" from fixtures shaped like
                  the exchange's, "subAccounts" null, anything else [].
  POST /exchange  an L1 action (no "hyperliquidChain" in the action) is
                  checked the exchange's way: the action JSON is re-encoded as
                  MessagePack, hashed with the nonce, vault and expiry into the
                  connection id, the "Agent" typed data is hashed and the signer
                  recovered from r, s, v; an unknown signer gets the exchange's
                  {"status":"err","response":"User or API Wallet ... does not
                  exist."} with status 200. A known signer gets an "ok" answer
                  with one status per order or cancel; an order whose size is
                  "999" gets a per-order error status. `exchange_answer`, when
                  set, is sent instead. Caller-signed actions are accepted as
                  they come.
  a body that is not JSON gets 422; /status/<n> that status with
  {"error": "status <n>"}; besides the other shared routes (/empty, /html, ...).
WebSocket at /ws: "subscribe"/"unsubscribe" are answered with
{"channel":"subscriptionResponse","data":...}; "post" with
{"channel":"post","data":{"id":...,"response":...}}; every frame lands in
`frames` as (path, text), and wait_frames(n) gives their texts. `flood(n)`
sends n trade frames, `ping()` pings every connection, `drop()` closes every
connection; a {"method":"flood","n":...} message from one socket floods every
other socket (benchmarks in another process).

The MessagePack is written here from the published format, and Keccak-256
and the secp256k1 recovery come from ethereum_ref.py: all independent of the
library under test.
"""

from __future__ import annotations

import asyncio
import json
import sys

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
    from .base import flood as write_frames
    from .ethereum_ref import address_of, keccak256, recover_address
except ImportError:  # run as a script
    from base import Reply, SimExchange, Subscription, serve_forever
    from base import flood as write_frames
    from ethereum_ref import address_of, keccak256, recover_address

# --- MessagePack of the JSON the exchange received ------------------------------


def _container_header(n: int, fix: int, tag16: int, out: bytearray) -> None:
    # An array's or a map's size: the fix form below 16, else the 16-bit tag
    # or the 32-bit one after it.
    if n < 16:
        out.append(fix | n)
    elif n < 65536:
        out.append(tag16)
        out += n.to_bytes(2, "big")
    else:
        out.append(tag16 + 1)
        out += n.to_bytes(4, "big")


def _pack(v, out: bytearray) -> None:
    if v is None:
        out.append(0xC0)
    elif v is True or v is False:
        out.append(0xC3 if v else 0xC2)
    elif isinstance(v, int):
        if v >= 0:
            for limit, tag, size in ((1 << 8, 0xCC, 1), (1 << 16, 0xCD, 2), (1 << 32, 0xCE, 4), (1 << 64, 0xCF, 8)):
                if v < 128:
                    out.append(v)
                    return
                if v < limit:
                    out.append(tag)
                    out += v.to_bytes(size, "big")
                    return
        elif v >= -32:
            out.append(v & 0xFF)
        else:
            for low, tag, size in ((-(1 << 7), 0xD0, 1), (-(1 << 15), 0xD1, 2), (-(1 << 31), 0xD2, 4), (-(1 << 63), 0xD3, 8)):
                if v >= low:
                    out.append(tag)
                    out += v.to_bytes(size, "big", signed=True)
                    return
    elif isinstance(v, float):
        import struct

        out.append(0xCB)
        out += struct.pack(">d", v)
    elif isinstance(v, str):
        b = v.encode()
        n = len(b)
        if n < 32:
            out.append(0xA0 | n)
        elif n < 256:
            out += bytes([0xD9, n])
        elif n < 65536:
            out.append(0xDA)
            out += n.to_bytes(2, "big")
        else:
            out.append(0xDB)
            out += n.to_bytes(4, "big")
        out += b
    elif isinstance(v, list):
        _container_header(len(v), 0x90, 0xDC, out)
        for item in v:
            _pack(item, out)
    elif isinstance(v, dict):
        _container_header(len(v), 0x80, 0xDE, out)
        for k, item in v.items():
            _pack(k, out)
            _pack(item, out)


def msgpack(v) -> bytes:
    out = bytearray()
    _pack(v, out)
    return bytes(out)


def _domain() -> bytes:
    t = keccak256(b"EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)")
    return keccak256(t + keccak256(b"Exchange") + keccak256(b"1") + (1337).to_bytes(32, "big") + b"\x00" * 32)


_DOMAIN = _domain()
_AGENT = keccak256(b"Agent(string source,bytes32 connectionId)")


def l1_signer(body: dict, testnet: bool) -> str | None:
    data = msgpack(body["action"]) + int(body["nonce"]).to_bytes(8, "big")
    vault = body.get("vaultAddress")
    if vault:
        data += b"\x01" + bytes.fromhex(vault[2:])
    else:
        data += b"\x00"
    if body.get("expiresAfter") is not None:
        data += b"\x00" + int(body["expiresAfter"]).to_bytes(8, "big")
    connection_id = keccak256(data)
    message = keccak256(_AGENT + keccak256(b"b" if testnet else b"a") + connection_id)
    digest = keccak256(b"\x19\x01" + _DOMAIN + message)
    sig = body.get("signature") or {}
    try:
        return recover_address(digest, int(sig["r"], 16), int(sig["s"], 16), int(sig["v"]))
    except (KeyError, ValueError, TypeError):
        return None


META = {"universe": [{"name": "BTC", "szDecimals": 5, "maxLeverage": 40}, {"name": "ETH", "szDecimals": 4, "maxLeverage": 25}]}
ASSET_CTXS = [{"funding": "0.0000125", "midPx": "65000.5", "markPx": "65001.0"}, {"funding": "0.00001", "midPx": "1234.5678", "markPx": "1234.6"}]
SPOT_META = {
    "universe": [{"name": "PURR/USDC", "tokens": [1, 0], "index": 0}],
    "tokens": [{"name": "USDC", "index": 0, "szDecimals": 8}, {"name": "PURR", "index": 1, "szDecimals": 0}],
}
SPOT_CTXS = [{"coin": "PURR/USDC", "midPx": "0.0123456"}]


TRADE = '{"channel":"trades","data":[{"coin":"BTC","side":"B","px":"65000.5","sz":"0.01","tid":%d}]}'


class HyperliquidSim(SimExchange):
    body_encoding = "latin-1"

    def __init__(self, private_key: str = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
                 testnet: bool = False):
        super().__init__()
        self.private_key = private_key
        self.wallet = address_of(private_key)
        self.testnet = testnet

    def _defaults(self) -> None:
        super()._defaults()
        self.exchange_answer: tuple[int, str] | None = None
        self.testnet = False
        self.check_signatures = True

    @property
    def ws_url(self) -> str:
        return f"{self.ws_base}/ws"

    def wait_frames(self, n: int, timeout: float = 5.0) -> list[str]:
        return [text for _, text in super().wait_frames(n, timeout)]

    def _on_loop(self, coro_fn):
        return asyncio.run_coroutine_threadsafe(coro_fn(), self._loop).result(10)

    def ping(self) -> None:
        """Sends a ping frame to every connection and waits for the pongs."""

        async def go():
            for ws in list(self._connections):
                waiter = await ws.ping(b"hl")
                await asyncio.wait_for(waiter, 5)

        self._on_loop(go)

    def flood(self, n: int) -> None:
        """Sends n trade frames (tid 0 to n - 1) to every connection."""

        async def go():
            for ws in list(self._connections):
                for i in range(n):
                    await ws.send(TRADE % i)

        self._on_loop(go)

    def drop(self) -> None:
        """Closes every connection from the host's side (without waiting for
        the client's answer to the close frame)."""

        async def go():
            for ws in list(self._connections):
                asyncio.ensure_future(ws.close(code=1001, reason="going away"))

        self._on_loop(go)

    # --- the answers --------------------------------------------------------
    def info(self, query: dict):
        t = query.get("type")
        if t == "meta":
            return META
        if t == "metaAndAssetCtxs":
            return [META, ASSET_CTXS]
        if t == "spotMetaAndAssetCtxs":
            return [SPOT_META, SPOT_CTXS]
        if t == "allMids":
            return {"BTC": "65000.5", "ETH": "1234.5678"}
        if t == "subAccounts":
            return None
        return []

    def exchange(self, body: dict) -> tuple[int, dict | str]:
        if self.exchange_answer is not None:
            return self.exchange_answer
        action = body.get("action") or {}
        if "hyperliquidChain" not in action and self.check_signatures:
            signer = l1_signer(body, self.testnet)
            if signer != self.wallet:
                return 200, {"status": "err", "response": f"User or API Wallet {signer} does not exist."}
        t = action.get("type")
        if t == "order":
            statuses = []
            for i, o in enumerate(action.get("orders", [])):
                if o.get("s") == "999":
                    statuses.append({"error": "Order has invalid size."})
                else:
                    statuses.append({"resting": {"oid": 1000 + i}})
            return 200, {"status": "ok", "response": {"type": "order", "data": {"statuses": statuses}}}
        if t in ("cancel", "cancelByCloid"):
            return 200, {"status": "ok", "response": {"type": "cancel", "data": {"statuses": ["success"] * len(action.get("cancels", []))}}}
        return 200, {"status": "ok", "response": {"type": "default"}}

    # --- WebSocket ----------------------------------------------------------
    def subscription(self, path: str, msg: dict) -> Subscription | None:
        method = msg.get("method")
        if method not in ("subscribe", "unsubscribe"):
            return None
        return Subscription([json.dumps({"channel": "subscriptionResponse", "data": msg})], drops=method == "subscribe")

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        method = msg.get("method")
        if method == "flood":
            # A control message of the simulator (benchmarks in another
            # process): pre-built trade frames written straight to every other
            # socket in large batches, so that the host is not what a reader
            # waits for.
            frame = (TRADE % 1).encode()
            for other in list(self._connections):
                if other is not ws:
                    await write_frames(other, frame, int(msg.get("n", 0)))
        elif method == "post":
            req = msg.get("request", {})
            if req.get("type") == "info":
                resp = {"type": "info", "payload": {"type": req["payload"].get("type"), "data": self.info(req["payload"])}}
            else:
                _, answer = self.exchange(req.get("payload", {}))
                resp = {"type": "action", "payload": answer}
            await ws.send(json.dumps({"channel": "post", "data": {"id": msg.get("id"), "response": resp}}))

    # --- REST ---------------------------------------------------------------
    def status_body(self, code: int):
        return {"error": f"status {code}"}

    def rest_answer(self, req: dict) -> Reply:
        try:
            body = json.loads(req["body"] or "{}")
        except ValueError:
            return Reply(422, b'"Failed to deserialize the JSON body"')
        if req["path"] == "/info":
            return Reply(200, json.dumps(self.info(body)).encode())
        if req["path"] == "/exchange":
            status, answer = self.exchange(body)
            return Reply(status, (answer if isinstance(answer, str) else json.dumps(answer)).encode())
        return super().rest_answer(req)


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever). With --no-verify the
    host accepts L1 actions without recovering their signer (the pure-Python
    recovery is slow)."""
    sim = HyperliquidSim()
    sim.check_signatures = "--no-verify" not in sys.argv
    serve_forever(sim, sys.argv[1:], lambda s: s.ws_url)


# The market lists of the product-table fetch, as Hyperliquid answers them:
# the main venue, two deployed venues (and one without a name), spot tokens
# and pairs.
HyperliquidSim.LISTINGS = [
    ("POST", "/info", [("type", "meta")], {"universe": [
        {"name": "BTC", "szDecimals": 5, "maxLeverage": 40},
        {"name": "ETH", "szDecimals": 4, "maxLeverage": 25},
        {"name": "OLD", "szDecimals": 2, "maxLeverage": 3, "isDelisted": True}]}),
    ("POST", "/info", [("type", "perpDexs")], [
        None,
        {"name": "xyz", "fullName": "XYZ", "deployer": "0x0000000000000000000000000000000000000001"},
        {"name": "", "fullName": "unnamed"},
        {"name": "abc", "fullName": "ABC", "deployer": "0x0000000000000000000000000000000000000002"}]),
    ("POST", "/info", [("type", "meta"), ("dex", "xyz")], {"universe": [
        {"name": "xyz:TSLA", "szDecimals": 3, "maxLeverage": 10},
        {"name": "xyz:NVDA", "szDecimals": 2, "maxLeverage": 10}]}),
    ("POST", "/info", [("type", "meta"), ("dex", "abc")], {"universe": [
        {"name": "abc:GOLD", "szDecimals": 0, "maxLeverage": 5}]}),
    ("POST", "/info", [("type", "spotMeta")], {
        "tokens": [
            {"name": "USDC", "szDecimals": 8, "weiDecimals": 8, "index": 0, "isCanonical": True},
            {"name": "PURR", "szDecimals": 0, "weiDecimals": 5, "index": 1, "isCanonical": True},
            {"name": "HYPE", "szDecimals": 2, "weiDecimals": 8, "index": 150, "isCanonical": False}],
        "universe": [
            {"tokens": [1, 0], "name": "PURR/USDC", "index": 0, "isCanonical": True},
            {"tokens": [150, 0], "name": "@107", "index": 107, "isCanonical": False},
            {"tokens": [1, 999], "name": "@5", "index": 5, "isCanonical": False}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
