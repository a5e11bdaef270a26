"""A simulated MEXC host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py). Spot and contract REST share one listener (point
both base URLs at `rest_url`); every request is recorded with:

  signature_ok   None for an unsigned request; otherwise whether the
                 signature checks out the way MEXC checks it, with the
                 simulator's own key and secret:
                   spot (X-MEXC-APIKEY): hex HMAC-SHA256 of the raw query up
                     to "&signature=", which must be the last pair;
                   contract (ApiKey, Request-Time, Signature): hex HMAC-SHA256
                     of key + Request-Time + (the raw query of a GET/DELETE,
                     the body otherwise).
  params         the decoded query pairs (signature left out)
  json           the decoded JSON body of a contract POST, else None

REST answers, in MEXC's shapes: /api/v3/time the server time (shifted by
`server_time_shift_ms`, or `server_time_body` when set); a bad spot signature
{"code":700002,"msg":"Signature for this request is not valid."} with status
400; a bad contract signature {"success":false,"code":602,"message":"Signature
verification failed!"} with status 200; /api/v3/order an order, or
{"code":30004,"msg":"Insufficient position"} with status 200 when the
quantity is "999"; /api/v1/private/order/create {"success":true,"code":0,
"data":...}, or {"success":false,"code":2005,"message":"Balance
insufficient"} when vol is 999; /api/v3/userDataStream the listen key
`listen_key`; other spot paths {} and other contract paths
{"success":true,"code":0,"data":{}}. Plus the base's /status/<n>, /empty,
/html, /stall, /drop.

WebSocket, one listener:
  /edge   the futures socket: "login" is checked (hex HMAC-SHA256 of apiKey +
          reqTime with the simulator's secret), lands in `logins`, and is
          answered by `login_mode` ({"channel":"rs.login","data":"success"}
          or {"channel":"rs.error","data":"invalid signature"}) after
          `events_before_login` other events; "sub."/"unsub." methods are
          acknowledged with {"channel":"rs.sub.<channel>","data":"success"}
          and a subscription pushes "push.<channel>" events; "ping" gets
          {"channel":"pong","data":<ms>}; "personal.filter" gets
          {"channel":"rs.personal.filter","data":"success"}.
  /ws     the spot socket (public, and private with ?listenKey=...):
          SUBSCRIPTION/UNSUBSCRIPTION acknowledged with {"id":0,"code":0,
          "msg":<channels>}, then for a subscription one binary protobuf
          frame per channel; "PING" gets {"id":0,"code":0,"msg":"PONG"}; with
          `refuse_private_socket` a listen-key handshake is refused (403).
          Deleted listen keys land in `listen_keys_deleted`; `keep_alive_body`
          replaces the answer to the keep-alive PUT.
"""

from __future__ import annotations

import hashlib
import hmac
import json
import time
from urllib.parse import parse_qsl

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

API_KEY = "mx0vglsim-key"
API_SECRET = "sim-mexc-secret-0123456789abcdef"


def hex_hmac(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


class MexcSim(SimExchange):
    def __init__(self):
        super().__init__()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 0
        self.server_time_shift_ms = 0
        self.server_time_body = None
        self.listen_key = "sim-listen-key-1"
        self.listen_key_count = 0
        self.events_before_login = 0
        self.listen_keys_deleted: list[str] = []
        self.keep_alive_body = None
        self.refuse_private_socket = False

    # ---- REST ----------------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        target = req["target"]
        raw_query = target.split("?", 1)[1] if "?" in target else ""
        req["signature_ok"] = None
        req["params"] = [kv for kv in parse_qsl(raw_query, keep_blank_values=True) if kv[0] != "signature"]
        req["json"] = None
        if req["method"] == "POST" and req["body"].startswith(("{", "[")):
            req["json"] = json.loads(req["body"])
        if "x-mexc-apikey" in headers:
            head, sep, signature = raw_query.rpartition("&signature=")
            req["signature_ok"] = (bool(sep) and "&" not in signature and headers["x-mexc-apikey"] == API_KEY
                                   and hmac.compare_digest(signature, hex_hmac(API_SECRET, head)))
        elif "signature" in headers:
            data = raw_query if req["method"] in ("GET", "DELETE") else req["body"]
            text = headers.get("apikey", "") + headers.get("request-time", "") + data
            req["signature_ok"] = (headers.get("apikey") == API_KEY
                                   and hmac.compare_digest(headers["signature"], hex_hmac(API_SECRET, text)))

    def status_body(self, code: int):
        return {"code": code, "msg": f"status {code}"}

    def rest_answer(self, req: dict) -> Reply:
        path = req["path"]
        spot = path.startswith("/api/v3/")
        if req["signature_ok"] is False:
            if spot:
                return Reply.json(400, {"code": 700002, "msg": "Signature for this request is not valid."})
            return Reply.json(200, {"success": False, "code": 602, "message": "Signature verification failed!"})
        params = dict(req["params"])
        if path == "/api/v3/time":
            if self.server_time_body is not None:
                return Reply.json(200, self.server_time_body)
            return Reply.json(200, {"serverTime": int(time.time() * 1000) + self.server_time_shift_ms})
        if path == "/api/v3/order" and req["method"] == "POST":
            if params.get("quantity") == "999":
                return Reply.json(200, {"code": 30004, "msg": "Insufficient position"})
            return Reply.json(200, {"symbol": params.get("symbol"), "orderId": "C02__443776347957968896",
                                    "orderListId": -1, "price": params.get("price"),
                                    "origQty": params.get("quantity"), "type": params.get("type"),
                                    "side": params.get("side"), "transactTime": int(time.time() * 1000)})
        if path == "/api/v1/private/order/create":
            body = req["json"] or {}
            if str(body.get("vol")) == "999":
                return Reply.json(200, {"success": False, "code": 2005, "message": "Balance insufficient"})
            return Reply.json(200, {"success": True, "code": 0, "data": {"orderId": "739113577038255616",
                                                                       "ts": int(time.time() * 1000)}})
        if path == "/api/v3/userDataStream":
            if req["method"] == "DELETE":
                self.listen_keys_deleted.append(params.get("listenKey"))
            if req["method"] == "PUT" and self.keep_alive_body is not None:
                return Reply.json(200, self.keep_alive_body)
            if req["method"] == "POST":
                self.listen_key_count += 1
                key = self.listen_key if self.listen_key_count == 1 else f"{self.listen_key}-{self.listen_key_count}"
                return Reply.json(200, {"listenKey": key})
            return Reply.json(200, {"listenKey": params.get("listenKey", self.listen_key)})
        if spot:
            return Reply.json(200, {})
        return Reply.json(200, {"success": True, "code": 0, "data": {}})


    # ---- WebSocket -----------------------------------------------------------
    def _opening(self, connection, request):
        refused = super()._opening(connection, request)
        if request.path.startswith("/ws?listenKey=") and self.refuse_private_socket:
            return connection.respond(403, "invalid listen key\n")
        return refused

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        method = msg.get("method")
        if path.startswith("/ws"):
            if method not in ("SUBSCRIPTION", "UNSUBSCRIPTION") or not isinstance(msg.get("params"), list):
                return None
            acks = [json.dumps({"id": 0, "code": 0, "msg": ",".join(msg["params"])}, separators=(",", ":"))]
            streams = []
            if method == "SUBSCRIPTION":
                # A protobuf push frame (field 1: the channel, field 3: the symbol) as a binary frame.
                for channel in msg["params"]:
                    name = channel.encode()
                    acks.append(bytes([0x0A, len(name)]) + name + b"\x1a\x07BTCUSDT")
                    streams.append(channel)
            return Subscription(acks, streams)
        if not isinstance(method, str) or not method.startswith(("sub.", "unsub.")):
            return None
        subscribing = method.startswith("sub.")
        channel = method.split(".", 1)[1]
        ack = json.dumps({"channel": f"rs.{method}", "data": "success", "ts": int(time.time() * 1000)},
                         separators=(",", ":"))
        param = msg.get("param") if isinstance(msg.get("param"), dict) else {}
        stream = f"{channel}|{param.get('symbol', '')}"
        return Subscription([ack], [stream] if subscribing else [])

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        if path.startswith("/ws"):
            return json.dumps({"c": stream, "d": {"i": i}, "t": 1700000000000 + i}, separators=(",", ":"))
        channel, symbol = stream.split("|", 1)
        return json.dumps({"channel": f"push.{channel}", "data": {"p": 60000.5 + i, "v": 2, "T": 1, "t": 1700000000000},
                           "symbol": symbol, "ts": 1700000000000 + i}, separators=(",", ":"))

    def login_ok(self, msg: dict) -> bool:
        param = msg.get("param") if isinstance(msg.get("param"), dict) else {}
        text = str(param.get("apiKey", "")) + str(param.get("reqTime", ""))
        return param.get("apiKey") == API_KEY and hmac.compare_digest(str(param.get("signature", "")),
                                                                     hex_hmac(API_SECRET, text))

    def login_answer(self, accepted: bool) -> str:
        if accepted:
            return '{"channel":"rs.login","data":"success","ts":1700000000000}'
        return '{"channel":"rs.error","data":"invalid signature","ts":1700000000000}'

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        method = msg.get("method")
        if method == "login":
            accepted = self.login_ok(msg)
            with self._changed:
                self.logins.append(accepted)
            for i in range(self.events_before_login):
                await ws.send(json.dumps({"channel": "push.ticker", "data": {"n": i}}, separators=(",", ":")))
            await ws.send(self.login_answer(accepted and self.login_mode == "accept"))
        elif method == "PING":
            await ws.send('{"id":0,"code":0,"msg":"PONG"}')
        elif method == "ping":
            await ws.send(json.dumps({"channel": "pong", "data": int(time.time() * 1000)}))
        elif method == "personal.filter":
            await ws.send('{"channel":"rs.personal.filter","data":"success"}')


# The spot symbols and perpetual contracts of the product-table fetch, as MEXC
# answers them.
MexcSim.LISTINGS = [
    ("GET", "/api/v3/exchangeInfo", [], {"timezone": "CST", "serverTime": 1, "symbols": [
        {"symbol": "BTCUSDT", "status": "1", "baseAsset": "BTC", "baseAssetPrecision": 6, "quoteAsset": "USDT",
         "quotePrecision": 2, "quoteAmountPrecision": "1", "baseSizePrecision": "0", "isSpotTradingAllowed": True,
         "filters": []},
        {"symbol": "AAPLONUSDT", "status": "1", "baseAsset": "AAPLON", "baseAssetPrecision": None,
         "quoteAsset": "USDT", "quotePrecision": 3, "baseSizePrecision": "0.01",
         "conceptPlates": ["Tokenized Stocks"]},
        {"symbol": "ETHUSDT", "baseAsset": "ETH", "quoteAsset": "USDT", "quotePrecision": 2,
         "baseSizePrecision": "0.0001"},
        {"symbol": "OLDUSDT", "status": "BREAK", "baseAsset": "OLD", "quoteAsset": "USDT"},
        {"symbol": "OFFUSDT", "status": "1", "baseAsset": "OFF", "quoteAsset": "USDT",
         "isSpotTradingAllowed": False}]}),
    ("GET", "/api/v1/contract/detail/country", [], {"success": True, "code": 0, "data": [
        {"symbol": "BTC_USDT", "baseCoin": "BTC", "quoteCoin": "USDT", "baseCoinName": "BTC", "quoteCoinName": "USDT",
         "contractSize": 0.0001, "priceUnit": 0.1, "volUnit": 1, "minVol": 1, "state": 0, "apiAllowed": True},
        {"symbol": "TSLA_USDT", "baseCoin": "TSLA", "baseCoinName": "", "quoteCoin": "USDT", "contractSize": 0.01,
         "priceUnit": 0.01, "volUnit": 1, "minVol": 1, "conceptPlate": ["mc-trade-zone-Stock"]},
        {"symbol": "DEAD_USDT", "baseCoin": "DEAD", "quoteCoin": "USDT", "state": 1},
        {"symbol": "NOAPI_USDT", "baseCoin": "NOAPI", "quoteCoin": "USDT", "state": "0", "apiAllowed": False}]}),
]


if __name__ == "__main__":
    import sys

    serve_forever(MexcSim(), sys.argv[1:])
