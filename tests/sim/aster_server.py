"""A simulated Aster host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py).

REST (plain HTTP), every request recorded in `requests` with its parameters
as sent ("params": (name, value) pairs of the query of a GET or the form body
of any other method, in order) and, for a signed request, what the exchange
checks:
  "signed_text"   the exact form text before "&signature=" (as received)
  "recovered"     the address recovered from the EIP-712 signature of
                  Message(string msg) over that text in the
                  "AsterSignTransaction" domain (version "1", chain id 1666,
                  zero verifying contract)
  "signer_ok"     recovered equals the "signer" sent and the simulator's own
                  signer address
A signed request whose signer does not recover gets the exchange's
{"code": -1022, "msg": "Signature for this request is not valid."} with 401.
Routes: listen keys (POST creates "lk-<n>", PUT and DELETE answer {}), orders
(an order whose quantity is "999" gets {"code": -2019, "msg": "Margin is
insufficient."} inside a 200), times, tickers; `answers[path]` (a Reply) is
sent instead when set; anything else {}.

WebSocket: "/ws" takes "SUBSCRIBE", "UNSUBSCRIBE" and "LIST_SUBSCRIPTIONS"
and answers {"result": null, "id": n} (the list with the names subscribed);
each subscribed stream gets `push_on_subscribe` events. "/ws/<listenKey>"
opens only for a key this simulator issued and not closed (else the socket is
closed at once); `push(text)` sends account events. A {"method": "flood",
"n": ...} message floods every other socket (benchmarks in another process).

The Keccak-256 and the recovery come from ethereum_ref.py, written from the
published formats, independent of the library under test.
"""

from __future__ import annotations

import asyncio
import json
import sys
from urllib.parse import parse_qsl

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
    from .base import flood as write_frames
    from .ethereum_ref import address_of, keccak256, recover_address
except ImportError:  # run as a script
    from base import Reply, SimExchange, Subscription, serve_forever
    from base import flood as write_frames
    from ethereum_ref import address_of, keccak256, recover_address

SIGNER_KEY = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
USER = "0x63DD5aCC6b1aa0f563956C0e534DD30B6dcF7C4e"


def _domain() -> bytes:
    t = keccak256(b"EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)")
    return keccak256(t + keccak256(b"AsterSignTransaction") + keccak256(b"1") + (1666).to_bytes(32, "big") + b"\x00" * 32)


_DOMAIN = _domain()
_MESSAGE = keccak256(b"Message(string msg)")


def message_digest(text: str) -> bytes:
    return keccak256(b"\x19\x01" + _DOMAIN + keccak256(_MESSAGE + keccak256(text.encode())))


def recover_signer(text: str, signature: str) -> str | None:
    if len(signature) != 132 or not signature.startswith("0x"):
        return None
    try:
        raw = bytes.fromhex(signature[2:])
    except ValueError:
        return None
    return recover_address(message_digest(text), int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:64], "big"), raw[64])


TRADE = '{"e":"aggTrade","E":1700000000000,"s":"BTCUSDT","a":%d,"p":"65000.5","q":"0.010","f":1,"l":1,"T":1700000000000,"m":false}'


class AsterSim(SimExchange):
    def __init__(self, private_key: str = SIGNER_KEY):
        super().__init__()
        self.signer = address_of(private_key)
        self.verify = True

    def _defaults(self) -> None:
        super()._defaults()
        self.answers: dict[str, Reply] = {}
        self.issued: list[str] = []
        self.closed: list[str] = []
        self.listen_key_answer = None

    @property
    def ws_url(self) -> str:
        return f"{self.ws_base}/ws"

    # ---- REST ------------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        text = req["query"] if req["method"] == "GET" else req["body"]
        req["params"] = parse_qsl(text, keep_blank_values=True)
        req["form"] = text
        cut = text.rfind("&signature=")
        if cut < 0 or not self.verify:
            return
        signed_text = text[:cut]
        signature = dict(req["params"]).get("signature", "")
        recovered = recover_signer(signed_text, signature)
        sent = dict(req["params"]).get("signer", "")
        req["signed_text"] = signed_text
        req["recovered"] = recovered
        req["signer_ok"] = recovered is not None and recovered == sent.lower() == self.signer

    def rest_answer(self, req: dict) -> Reply:
        path, method = req["path"], req["method"]
        if path in self.answers:
            return self.answers[path]
        if "signed_text" in req and not req["signer_ok"]:
            return Reply.json(401, {"code": -1022, "msg": "Signature for this request is not valid."})
        params = dict(req["params"])
        if path.endswith("/listenKey"):
            if method == "POST":
                if self.listen_key_answer is not None:
                    return Reply.json(200, self.listen_key_answer)
                key = f"lk-{len(self.issued) + 1}"
                self.issued.append(key)
                return Reply.json(200, {"listenKey": key})
            if method == "DELETE":
                self.closed.append(params.get("listenKey", "futures"))
            return Reply.json(200, {})
        if path in ("/fapi/v3/order", "/api/v3/order") and method == "POST":
            if params.get("quantity") == "999":
                return Reply.json(200, {"code": -2019, "msg": "Margin is insufficient."})
            return Reply.json(200, {"orderId": 22542179, "symbol": params.get("symbol"), "status": "NEW",
                                    "side": params.get("side"), "type": params.get("type"),
                                    "origQty": params.get("quantity"), "price": params.get("price", "0")})
        if path.endswith("/time"):
            return Reply.json(200, {"serverTime": 1700000000000})
        if path.endswith("/ticker/price"):
            return Reply.json(200, {"symbol": params.get("symbol", "BTCUSDT"), "price": "65000.10", "time": 1700000000000})
        return Reply.json(200, {})

    # ---- WebSocket -------------------------------------------------------------

    async def ws_open(self, ws, path: str) -> bool:
        if path.startswith("/ws/"):
            key = path[len("/ws/"):]
            if key not in self.issued or key in self.closed:
                await ws.close(1008, "invalid listen key")
                return False
        return True

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        method = msg.get("method")
        if method not in ("SUBSCRIBE", "UNSUBSCRIBE"):
            return None
        ack = json.dumps({"result": None, "id": msg.get("id")}, separators=(",", ":"))
        streams = list(msg.get("params") or []) if method == "SUBSCRIBE" else []
        return Subscription([ack], streams)

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return TRADE % i

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        if msg.get("method") == "LIST_SUBSCRIPTIONS":
            await ws.send(json.dumps({"result": [], "id": msg.get("id")}, separators=(",", ":")))
        elif msg.get("method") == "flood":
            payload = (TRADE % 1).encode()
            for other in list(self._connections):
                if other is not ws:
                    await write_frames(other, payload, int(msg.get("n", 0)))

    def wait_ws_frames(self, n: int, timeout: float = 5.0) -> list[str]:
        return [text for _, text in self.wait_frames(n, timeout)]

    def drop(self) -> None:
        """Closes every open socket (the exchange ending the streams)."""

        async def go():
            for ws in list(self._connections):
                await ws.close(1001, "going away")

        asyncio.run_coroutine_threadsafe(go(), self._loop).result(5)


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever). With --no-verify signed
    requests are answered without recovering their signer (the pure-Python
    recovery is slow)."""
    sim = AsterSim()
    sim.verify = "--no-verify" not in sys.argv
    serve_forever(sim, sys.argv[1:], lambda s: s.ws_url)


# The spot and futures symbols of the product-table fetch, as Aster answers
# them.
AsterSim.LISTINGS = [
    ("GET", "/api/v3/exchangeInfo", [], {"timezone": "UTC", "symbols": [
        {"symbol": "ASTERUSDT", "status": "TRADING", "baseAsset": "ASTER", "quoteAsset": "USDT", "filters": [
            {"filterType": "PRICE_FILTER", "tickSize": "0.00001"},
            {"filterType": "LOT_SIZE", "stepSize": "0.01", "minQty": "1"},
            {"filterType": "MIN_NOTIONAL", "minNotional": "", "notional": "5"}]},
        {"symbol": "OLDUSDT", "status": "BREAK", "baseAsset": "OLD", "quoteAsset": "USDT"}]}),
    ("GET", "/fapi/v3/exchangeInfo", [], {"symbols": [
        {"symbol": "BTCUSDT", "status": "TRADING", "baseAsset": "BTC", "quoteAsset": "USDT",
         "contractType": "PERPETUAL", "filters": [
             {"filterType": "PRICE_FILTER", "tickSize": "0.10"},
             {"filterType": "LOT_SIZE", "stepSize": "0.001", "minQty": "0.001"},
             {"filterType": "NOTIONAL", "minNotional": "5"}]},
        {"symbol": "BTCUSDT_250926", "status": "TRADING", "baseAsset": "BTC", "quoteAsset": "USDT",
         "contractType": "CURRENT_QUARTER"}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
