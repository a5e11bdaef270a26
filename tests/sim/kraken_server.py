"""A simulated Kraken host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py). Spot and futures REST share one listener
(point both base URLs at `rest_url`); every request is recorded with:

  signature_ok   None for an unsigned request; otherwise whether the
                 signature checks out the way Kraken checks it, with the
                 simulator's own keys:
                   API-Sign (spot): base64 HMAC-SHA512, keyed with the decoded
                     secret, of path + SHA-256(nonce + body); the nonce is
                     read from the body (form or JSON), or from API-Nonce on
                     the header-signed funding paths, whose path keeps its query.
                   Authent (futures): base64 HMAC-SHA512 of SHA-256(params +
                     nonce + path without "/derivatives"); params are the body
                     of a POST, the query otherwise.
  nonce          the nonce as an int (signed requests)
  params         the decoded form body or query pairs, nonce left out

REST answers, in Kraken's shapes: a bad signature gets {"error":["EAPI:Invalid
signature"]} (spot) or {"result":"error","error":"authenticationError"}
(futures) with status 200; /0/public/Time the time; GetWebSocketsToken a
token (`ws_token`); AddOrder an order id, or {"error":["EOrder:Insufficient
funds"]} when the volume is "999"; sendorder a sendStatus, or
{"result":"error","error":"insufficientAvailableFunds"} when the size is
"999"; RetrieveExport `export_body` with `export_type`; anything else an
empty success. Plus the base's /status/<n>, /empty, /html, /stall, /drop.

WebSocket, one listener:
  /v2     the spot v2 socket: subscribe/unsubscribe acknowledged with the
          req_id; a subscription that carries a token must carry `ws_token`;
          each subscribed stream pushes events (ticker frames on "ticker",
          small snapshot/update frames naming the channel otherwise); "ping"
          gets a "pong"; trading methods get
          {"method":...,"result":{"order_id":...},"success":true}.
  /ws/v1  the futures socket: {"event":"challenge"} is answered by
          `challenge_mode`: "answer" (a challenge text, after
          `frames_before_challenge` info frames), "reject" (an error event) or
          "silent"; a private subscription's signed challenge is checked with
          the simulator's futures secret and lands in `logins`.
  /v1     the version-1 socket: "ping" gets a "pong"; subscriptions get a
          "subscriptionStatus"; trading events an "...Status" answer.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import sys
import time
import uuid
from urllib.parse import parse_qsl

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

SPOT_KEY = "sim-spot-key"
SPOT_SECRET = base64.b64encode(bytes(range(64))).decode()
FUTURES_KEY = "sim-futures-key"
FUTURES_SECRET = base64.b64encode(bytes(range(100, 164))).decode()

TICKER = ('{"channel":"ticker","type":"update","data":[{"symbol":"BTC/USD","bid":60000.4,"bid_qty":0.5,'
          '"ask":60000.6,"ask_qty":0.3,"last":60000.5,"volume":1234.5,"vwap":59000.1,"low":58000.0,'
          '"high":61000.0,"change":500.0,"change_pct":0.84}]}')
FUTURES_TICKER = ('{"feed":"ticker","product_id":"PF_XBTUSD","bid":60000.4,"ask":60000.6,"last":60000.5,'
                  '"volume":1234.5,"time":1700000000000}')


def spot_sign(secret: str, path: str, nonce: str, body: str) -> str:
    digest = hashlib.sha256((nonce + body).encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(secret), path.encode() + digest, hashlib.sha512).digest()).decode()


def futures_sign(secret: str, path: str, data: str, nonce: str) -> str:
    if path.startswith("/derivatives"):
        path = path[len("/derivatives"):]
    digest = hashlib.sha256((data + nonce + path).encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(secret), digest, hashlib.sha512).digest()).decode()


def challenge_sign(secret: str, challenge: str) -> str:
    digest = hashlib.sha256(challenge.encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(secret), digest, hashlib.sha512).digest()).decode()


def now_iso() -> str:
    return time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())


class KrakenSim(SimExchange):
    def __init__(self):
        super().__init__()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 0
        self.ws_token = "sim-ws-token"
        self.challenge_mode = "answer"
        self.frames_before_challenge = 0
        self.challenges: list[str] = []
        self.export_body = b"PK\x03\x04sim-zip"
        self.export_type = "application/zip"

    def ws_url(self, path: str = "/v2") -> str:
        return self.ws_base + path

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        body = req["body"]
        data = body if req["method"] == "POST" else req["query"]
        req["signature_ok"] = None
        req["nonce"] = None
        if "api-sign" in headers:
            if "api-nonce" in headers:
                nonce, signed_path = headers["api-nonce"], req["target"]
            elif body.startswith("{"):
                nonce, signed_path = str(json.loads(body).get("nonce", "")), req["path"]
            else:
                nonce, signed_path = dict(parse_qsl(body)).get("nonce", ""), req["path"]
            req["nonce"] = int(nonce) if nonce.isdigit() else None
            req["signature_ok"] = (headers.get("api-key") == SPOT_KEY and hmac.compare_digest(
                headers["api-sign"], spot_sign(SPOT_SECRET, signed_path, nonce, body)))
        elif "authent" in headers:
            nonce = headers.get("nonce", "")
            req["nonce"] = int(nonce) if nonce.isdigit() else None
            req["signature_ok"] = (headers.get("apikey") == FUTURES_KEY and hmac.compare_digest(
                headers["authent"], futures_sign(FUTURES_SECRET, req["path"], data, nonce)))
        if body.startswith("{"):
            req["params"] = []
        else:
            req["params"] = [kv for kv in parse_qsl(data, keep_blank_values=True) if kv[0] != "nonce"]

    def status_body(self, code: int):
        return {"error": [f"EGeneral:status {code}"]}

    def rest_answer(self, req: dict) -> Reply:
        path = req["path"]
        futures = not path.startswith("/0/") and not path.startswith("/funding/") and not path.startswith("/affiliate/")
        if req["signature_ok"] is False:
            if futures:
                return Reply.json(200, {"result": "error", "error": "authenticationError", "serverTime": now_iso()})
            return Reply.json(200, {"error": ["EAPI:Invalid signature"]})
        params = dict(req["params"])
        if path == "/0/public/Time":
            now = int(time.time())
            return Reply.json(200, {"error": [], "result": {"unixtime": now, "rfc1123": time.strftime(
                "%a, %d %b %y %H:%M:%S +0000", time.gmtime(now))}})
        if path == "/0/private/GetWebSocketsToken":
            return Reply.json(200, {"error": [], "result": {"token": self.ws_token, "expires": 900}})
        if path == "/0/private/AddOrder":
            if params.get("volume") == "999":
                return Reply.json(200, {"error": ["EOrder:Insufficient funds"]})
            return Reply.json(200, {"error": [], "result": {
                "descr": {"order": f"{params.get('type')} {params.get('volume')} {params.get('pair')} @ "
                                   f"{params.get('ordertype')} {params.get('price', '')}".strip()},
                "txid": ["OUF4EM-FRGI2-MQMWZD"]}})
        if path == "/0/private/RetrieveExport":
            return Reply(200, self.export_body, self.export_type)
        if path == "/derivatives/api/v3/sendorder":
            if params.get("size") == "999":
                return Reply.json(200, {"result": "error", "error": "insufficientAvailableFunds",
                                        "serverTime": now_iso()})
            return Reply.json(200, {"result": "success", "serverTime": now_iso(), "sendStatus": {
                "order_id": "179f9af8-e45e-469d-b3e9-2fd4675cb7d0", "status": "placed",
                "receivedTime": now_iso(), "cliOrdId": params.get("cliOrdId")}})
        if futures:
            return Reply.json(200, {"result": "success", "serverTime": now_iso()})
        return Reply.json(200, {"error": [], "result": {}})

    # ---- WebSocket -----------------------------------------------------------

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        if path.startswith("/v2"):
            method = msg.get("method")
            if method not in ("subscribe", "unsubscribe"):
                return None
            params = msg.get("params") if isinstance(msg.get("params"), dict) else {}
            channel = params.get("channel")
            ok = "token" not in params or params["token"] == self.ws_token
            ack = {"method": method, "req_id": msg.get("req_id"), "success": ok,
                   "time_in": now_iso(), "time_out": now_iso()}
            if ok:
                ack["result"] = {"channel": channel, "symbol": (params.get("symbol") or [None])[0]}
            else:
                ack["error"] = "EGeneral:Invalid arguments:Invalid token"
            streams = [f"{channel}:{s}" for s in params.get("symbol") or []] if ok and method == "subscribe" else []
            return Subscription(acks=[json.dumps(ack)], streams=streams, drops=method == "subscribe")
        if path.startswith("/ws/v1"):
            event = msg.get("event")
            if event not in ("subscribe", "unsubscribe"):
                return None
            feed = msg.get("feed")
            if "signed_challenge" in msg:
                good = (msg.get("api_key") == FUTURES_KEY and msg.get("original_challenge") in self.challenges
                        and hmac.compare_digest(str(msg["signed_challenge"]),
                                                challenge_sign(FUTURES_SECRET, str(msg.get("original_challenge")))))
                with self._changed:
                    self.logins.append(good)
                if not good:
                    return Subscription(acks=[json.dumps({"event": "error", "message": "Invalid challenge"})],
                                        drops=False)
            ack = {"event": event + "d", "feed": feed}
            if "product_ids" in msg:
                ack["product_ids"] = msg["product_ids"]
            streams = [f"{feed}:{p}" for p in msg.get("product_ids") or []] if event == "subscribe" else []
            return Subscription(acks=[json.dumps(ack)], streams=streams, drops=event == "subscribe")
        return None

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        if path.startswith("/ws/v1"):
            return FUTURES_TICKER
        channel, _, symbol = stream.partition(":")
        if channel == "ticker":
            return TICKER
        return json.dumps({"channel": channel, "type": "snapshot" if i == 0 else "update",
                           "data": [{"symbol": symbol, "n": i}]})

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        if path.startswith("/ws/v1"):
            if msg.get("event") != "challenge":
                return
            for i in range(self.frames_before_challenge):
                await ws.send(json.dumps({"event": "info", "version": 1, "n": i}))
            if self.challenge_mode == "answer":
                challenge = str(uuid.uuid4())
                self.challenges.append(challenge)
                await ws.send(json.dumps({"event": "challenge", "message": challenge}))
            elif self.challenge_mode == "reject":
                await ws.send(json.dumps({"event": "error", "message": "Invalid API key"}))
            return
        if path.startswith("/v1"):
            event = msg.get("event")
            if event == "ping":
                await ws.send(json.dumps({"event": "pong", "reqid": msg.get("reqid")}))
            elif event in ("subscribe", "unsubscribe"):
                await ws.send(json.dumps({"event": "subscriptionStatus", "status": event + "d",
                                          "subscription": msg.get("subscription"), "reqid": msg.get("reqid")}))
            elif isinstance(event, str):
                await ws.send(json.dumps({"event": event + "Status", "status": "ok", "reqid": msg.get("reqid"),
                                          "txid": "OUF4EM-FRGI2-MQMWZD"}))
            return
        method = msg.get("method")
        if method == "ping":
            await ws.send(json.dumps({"method": "pong", "req_id": msg.get("req_id"), "time_in": now_iso(),
                                      "time_out": now_iso()}))
        elif isinstance(method, str):
            params = msg.get("params") if isinstance(msg.get("params"), dict) else {}
            ok = params.get("token") == self.ws_token
            answer = {"method": method, "req_id": msg.get("req_id"), "success": ok, "time_in": now_iso(),
                      "time_out": now_iso()}
            if ok:
                answer["result"] = {"order_id": "OUF4EM-FRGI2-MQMWZD"}
            else:
                answer["error"] = "EGeneral:Invalid arguments:Invalid token"
            await ws.send(json.dumps(answer))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(KrakenSim(), sys.argv[1:])


# The pair and instrument lists of the product-table fetch, as Kraken answers
# them: legacy asset codes, a name that merely begins with Z, and a tokenized
# pair that both spot lists carry.
_AAPLX = {"altname": "AAPLxUSD", "wsname": "AAPLx/USD", "aclass_base": "tokenized_asset", "base": "AAPLx",
          "aclass_quote": "currency", "quote": "ZUSD", "pair_decimals": 2, "lot_decimals": 8, "ordermin": "0.01",
          "costmin": "1", "tick_size": "0.01", "status": "online"}
KrakenSim.LISTINGS = [
    ("GET", "/0/public/AssetPairs", [], {"error": [], "result": {
        "XXBTZUSD": {"altname": "XBTUSD", "wsname": "XBT/USD", "aclass_base": "currency", "base": "XXBT",
                     "aclass_quote": "currency", "quote": "ZUSD", "pair_decimals": 1, "cost_decimals": 5,
                     "lot_decimals": 8, "ordermin": "0.00005", "costmin": "0.5", "tick_size": "0.1",
                     "status": "online"},
        "XETHZEUR": {"altname": "ETHEUR", "wsname": "ETH/EUR", "base": "XETH", "quote": "ZEUR", "pair_decimals": 2,
                     "lot_decimals": 8, "ordermin": "0.002", "status": "online"},
        "ZEUSUSD": {"altname": "ZEUSUSD", "wsname": "ZEUS/USD", "base": "ZEUS", "quote": "ZUSD", "pair_decimals": 5,
                    "lot_decimals": 8, "ordermin": "100", "costmin": "0.5", "status": "online"},
        "XDGUSD": {"altname": "XDGUSD", "base": "XXDG", "quote": "ZUSD", "pair_decimals": 7, "lot_decimals": 8,
                   "status": "online"},
        "HALTUSD": {"altname": "HALTUSD", "wsname": "HALT/USD", "base": "HALT", "quote": "ZUSD",
                    "status": "cancel_only"},
        "AAPLxUSD": _AAPLX}}),
    ("GET", "/0/public/AssetPairs", [("aclass_base", "tokenized_asset")], {"error": [], "result": {
        "AAPLxUSD": _AAPLX,
        "TSLAxUSD": {"altname": "TSLAxUSD", "wsname": "TSLAx/USD", "base": "TSLAx", "quote": "ZUSD",
                     "pair_decimals": 2, "lot_decimals": 8, "status": "post_only"}}}),
    ("GET", "/derivatives/api/v3/instruments",
     [("contractType", "futures_inverse"), ("contractType", "futures_vanilla"), ("contractType", "flexible_futures")],
     {"result": "success", "serverTime": "2025-12-14T22:00:00.000Z", "instruments": [
         {"symbol": "PI_XBTUSD", "type": "futures_inverse", "base": "XBT", "quote": "USD", "tradeable": True,
          "tickSize": 0.5, "contractSize": 1, "contractValueTradePrecision": 0},
         {"symbol": "FI_XBTUSD_260327", "type": "futures_inverse", "base": "XBT", "quote": "USD", "tradeable": True,
          "lastTradingTime": "2026-03-27T16:00:00.000Z", "tickSize": 0.5, "contractSize": 1},
         {"symbol": "PF_ETHUSD", "type": "flexible_futures", "base": "ETH", "quote": "USD", "tradeable": True,
          "tickSize": 0.1, "contractSize": 1, "contractValueTradePrecision": 3, "isExpired": False},
         {"symbol": "PF_OLDUSD", "type": "flexible_futures", "base": "OLD", "quote": "USD", "tradeable": False},
         {"symbol": "OX_XBTUSD", "type": "options", "tradeable": True},
         {"symbol": "FF_XBTUSD_250926", "type": "futures_vanilla", "tradeable": True, "isExpired": True}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
