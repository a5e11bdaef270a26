"""A simulated Extended host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

REST side (plain HTTP): records every request and answers like Extended,
{"status": "OK", "data": ...} on success and {"status": "ERROR", "error":
{"code", "message"}} with a 4xx status on failure.
  - Private paths (/api/v1/user/..., /api/v1/portfolio/..., the private
    interest and builder paths) need the account's API key in "X-Api-Key":
    401 otherwise.
  - GET /api/v1/info/markets: the market list (filtered by "market" pairs).
  - GET /api/v1/user/fees: the account's fee schedule.
  - POST /api/v1/user/order and /api/v1/user/order/rfq: the order's Stark
    settlement is checked the exchange's way: the SNIP-12 order hash is
    rebuilt from the posted amounts, expiry and nonce with the market's
    asset ids, and the signature verified against the account's registered
    Stark key (stark_ref.py, independent of the library under test). A bad
    signature is answered 400 with code 1101; `verify_orders = False` skips
    the check (benchmarks).
  - anything else: {"status": "OK", "data": {}}.
Every request lands in `requests` with its parsed "json" body (or None) and,
for orders, "signature_ok".

WebSocket side: every stream has a URL of its own under
/stream.extended.exchange/v1/ and no subscription message: a connection
starts its stream at once (`push_on_subscribe` frames, `flood_on_subscribe`
more; `drop_after_subscribe` closes it after the first frame). The account stream
needs the API key in the handshake, else the socket is closed with 1008.
Handshakes land in `handshakes` as (path, lower-case headers).
"""

from __future__ import annotations

import json
import math
import sys
from urllib.parse import parse_qsl

try:
    from . import stark_ref
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script
    import stark_ref
    from base import Reply, SimExchange, Subscription, serve_forever

PREFIX = "/stream.extended.exchange/v1/"

# The account the simulator knows: its API key, vault and Stark key pair
# (the same pair as the order vectors).
API_KEY = "sim-extended-key"
PRIVATE_KEY = "0x7a7ff6fd3cab02ccdcd4a572563f5976f8976899b03a39773795a3c486d4986"
PUBLIC_KEY = 0x61C5E7E8339B7D56F197F54EA91B776776690E3232313DE0F2ECBD0EF76F466
VAULT = 10002


def _market(name: str, synthetic_id: str, synthetic_resolution: int, is_rfq: bool = False) -> dict:
    return {"name": name, "assetName": name.split("-")[0], "collateralAssetName": "USD", "active": True,
            "isRfq": is_rfq, "status": "ACTIVE",
            "l2Config": {"type": "STARKX", "collateralId": "0x1", "collateralResolution": 1000000,
                         "syntheticId": synthetic_id, "syntheticResolution": synthetic_resolution}}


MARKETS = [
    _market("BTC-USD", "0x4254432d3600000000000000000000", 1000000),
    _market("ETH-USD", "0x4554482d3400000000000000000000", 10000),
    _market("XAU-USD", "0x5841552d3300000000000000000000", 1000, is_rfq=True),
]
FEES = [{"market": m["name"], "makerFeeRate": "0.0000", "takerFeeRate": "0.00025", "builderFeeRate": "0"}
        for m in MARKETS]

PRIVATE_PREFIXES = ("/api/v1/user/", "/api/v1/portfolio/", "/api/v1/builder/", "/api/v1/interest/key-metrics",
                    "/api/v1/interest/daily-metrics", "/api/v1/interest/payment-chart", "/api/v1/interest/payments")


def ok(data) -> Reply:
    return Reply.json(200, {"status": "OK", "data": data})


def error(status: int, code: int, message: str) -> Reply:
    return Reply.json(status, {"status": "ERROR", "error": {"code": code, "message": message}})


class ExtendedSim(SimExchange):
    def __init__(self, api_key: str = API_KEY):
        super().__init__()
        self.api_key = api_key
        self.verify_orders = True
        self.handshakes: list[tuple[str, dict]] = []

    def reset(self) -> None:
        super().reset()
        self.verify_orders = True
        with self._changed:
            self.handshakes.clear()

    def ws_url(self) -> str:
        return self.ws_base

    # --- REST ---------------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        try:
            req["json"] = json.loads(req["body"]) if req["body"] else None
        except ValueError:
            req["json"] = None
        req["pairs"] = parse_qsl(req["query"], keep_blank_values=True)
        req["key_ok"] = req["headers"].get("x-api-key") == self.api_key
        if req["method"] == "POST" and req["path"] in ("/api/v1/user/order", "/api/v1/user/order/rfq"):
            req["signature_ok"] = self.order_signature_ok(req["json"]) if self.verify_orders else None

    def order_signature_ok(self, order) -> bool:
        """The exchange's check of a settlement: the order hash rebuilt from
        the posted body with the market's asset ids, verified against the
        account's registered key."""
        try:
            market = next(m for m in MARKETS if m["name"] == order["market"])
            l2 = market["l2Config"]
            settlement = order["settlement"]
            amounts = order["debuggingAmounts"]
            if int(settlement["starkKey"], 16) != PUBLIC_KEY or int(settlement["collateralPosition"]) != VAULT:
                return False
            message = stark_ref.order_message_hash(
                position_id=VAULT, base_asset_id=int(l2["syntheticId"], 16),
                base_amount=int(amounts["syntheticAmount"]), quote_asset_id=int(l2["collateralId"], 16),
                quote_amount=int(amounts["collateralAmount"]), fee_asset_id=int(l2["collateralId"], 16),
                fee_amount=int(amounts["feeAmount"]),
                expiration=math.ceil(int(order["expiryEpochMillis"]) / 1000) + 14 * 86400,
                salt=int(order["nonce"]), public_key=PUBLIC_KEY, chain_id="SN_MAIN")
            return stark_ref.verify(PUBLIC_KEY, message, int(settlement["signature"]["r"], 16),
                                    int(settlement["signature"]["s"], 16))
        except (KeyError, TypeError, ValueError, StopIteration):
            return False

    def rest_answer(self, req: dict) -> Reply:
        path = req["path"]
        if path.startswith(PRIVATE_PREFIXES) and not req["key_ok"]:
            return error(401, 401, "Unauthorized")
        if path == "/api/v1/info/markets":
            wanted = [v for k, v in req["pairs"] if k == "market"]
            return ok([m for m in MARKETS if not wanted or m["name"] in wanted])
        if path == "/api/v1/user/fees":
            wanted = [v for k, v in req["pairs"] if k == "market"]
            return ok([f for f in FEES if not wanted or f["market"] in wanted])
        if "signature_ok" in req:
            if req["signature_ok"] is False:
                return error(400, 1101, "Invalid StarkEx signature")
            return ok({"id": 1001, "externalId": (req["json"] or {}).get("id", "")})
        return ok({})

    def status_body(self, code: int):
        return {"status": "ERROR", "error": {"code": code, "message": "simulated"}}

    # --- WebSocket -----------------------------------------------------------
    def _opening(self, connection, request):
        # Recorded before the handshake is answered, like the paths.
        with self._changed:
            self.handshakes.append((request.path, {k.lower(): v for k, v in request.headers.raw_items()}))
            self._changed.notify_all()
        return super()._opening(connection, request)

    async def ws_open(self, ws, path: str) -> bool:
        if path == PREFIX + "account" and ws.request.headers.get("x-api-key") != self.api_key:
            await ws.close(1008, "unauthorized")
            return False
        if self.ws_stall:
            return True
        stream = path[len(PREFIX):]
        if self.drop_after_subscribe:
            await ws.send(self.channel_message(path, stream, 0))
            await ws.close(self.drop_code, self.drop_reason)
            return False
        return await self._subscribed(ws, path, Subscription(acks=[], streams=[stream]))

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return json.dumps({"type": "SNAPSHOT" if i == 0 else "DELTA", "stream": stream, "seq": i + 1,
                           "ts": 1767225600000 + i, "data": {"m": stream.split("/")[-1].split("?")[0]}},
                          separators=(",", ":"))

    def wait_handshakes(self, n: int, timeout: float = 5.0) -> list[tuple[str, dict]]:
        with self._changed:
            self._changed.wait_for(lambda: len(self.handshakes) >= n, timeout)
            return list(self.handshakes)


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever); order signatures are
    not re-verified."""
    sim = ExtendedSim()
    sim.verify_orders = False
    serve_forever(sim, sys.argv[1:])


# The market list of the product-table fetch, as Extended answers it.
ExtendedSim.LISTINGS = [
    ("GET", "/api/v1/info/markets", [], {"status": "OK", "data": [
        {"name": "BTC-USD", "uiName": "BTC-USD", "category": "L1", "assetName": "BTC", "active": True,
         "status": "ACTIVE", "tradingConfig": {"minOrderSize": "0.0001", "minOrderSizeChange": "0.00001",
                                                "minPriceChange": "1", "maxLeverage": "50"}},
        {"name": "ETH-USD", "uiName": "ETH-USD", "active": False, "status": "ACTIVE"},
        {"name": "SOL-USD", "uiName": "SOL-USD", "active": True, "status": "REDUCE_ONLY"},
        {"name": "XAU-USD", "uiName": "XAU/USD", "type": "PERPETUAL", "active": True, "status": "ACTIVE",
         "tradingConfig": {"minOrderSize": "0.1", "minOrderSizeChange": "0.1", "minPriceChange": "0.01"}},
        {"name": "EUR-USD", "uiName": "EUR-USD", "type": "SPOT", "active": True, "status": "ACTIVE"}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
