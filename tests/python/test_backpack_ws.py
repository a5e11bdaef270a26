"""The Backpack socket classes against the simulated exchange, which checks
the signature every private subscription carries."""

import asyncio
import base64
import json

import pytest

from checks import cancel_and_wait
from sim.backpack_server import API_KEY, SECRET
from vorn import BackpackPrivateWebSocketClient, BackpackPublicWebSocketClient, ProductTable


def public(sim, **kw):
    return BackpackPublicWebSocketClient(timeout=kw.pop("timeout", 3.0), base_url=sim.ws_url(), **kw)


def private(sim, secret=SECRET):
    return BackpackPrivateWebSocketClient(API_KEY, secret, window=60000, timeout=3.0, base_url=sim.ws_url())


def frames(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_signatures_and_construction_errors():
    assert BackpackPublicWebSocketClient.__text_signature__ == "(timeout=10.0, base_url=None)"
    assert BackpackPrivateWebSocketClient.__text_signature__ == "(api_key, api_secret, window=5000, timeout=10.0, base_url=None)"
    assert BackpackPublicWebSocketClient.subscribe_depth.__text_signature__ == "($self, product_symbol, speed=None)"
    assert BackpackPrivateWebSocketClient.subscribe_rfq.__text_signature__ == "($self, product_symbol=None)"
    BackpackPublicWebSocketClient()
    for timeout in (0, -1, float("nan")):
        with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
            BackpackPrivateWebSocketClient("k", "", timeout=timeout)
    with pytest.raises(ValueError, match=r"^WebSocket URL must not be empty\.$"):
        BackpackPublicWebSocketClient(base_url="  ")
    with pytest.raises(ValueError, match=r"^WebSocket URL must not be empty\.$"):
        BackpackPrivateWebSocketClient("k", "", base_url="")
    with pytest.raises(ValueError, match=r"^Backpack api_key and api_secret must not be empty$"):
        BackpackPrivateWebSocketClient("k", "")
    with pytest.raises(ValueError, match=r"^Backpack X-Window must not exceed 60000 milliseconds$"):
        BackpackPrivateWebSocketClient("k", SECRET, window=60001)
    with pytest.raises(ValueError, match=r"^invalid Backpack API secret: Invalid symbol at offset 0\.$"):
        BackpackPrivateWebSocketClient("k", " " + SECRET[1:])
    for args, kw in ((("k",), {}), (("k", SECRET), {"window": None}), (("k", SECRET), {"timeout": None})):
        with pytest.raises(TypeError):
            BackpackPrivateWebSocketClient(*args, **kw)


async def test_public_streams_reach_the_host_normalised(bp_sim):
    ws = public(bp_sim)
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await ws.recv()
    assert await ws.close() is None
    await ws.connect()
    await ws.subscribe(["  trade.sol_usdc ", "depth.200ms.sol_usdc", "kline.1m.sol_usdc"])
    assert json.loads(await ws.recv())["stream"] == "trade.SOL_USDC"
    await ws.subscribe_trades("SOL-USDC-SPOT")
    await ws.subscribe_depth("SOL-USDC-SWAP", "600ms")
    await ws.subscribe_orderbook("SOL_USDC")
    await ws.subscribe_klines("SOL-USDC-SWAP", "1month")
    for method in ("subscribe_ticker", "subscribe_mark_price", "subscribe_book_ticker", "subscribe_liquidation",
                   "subscribe_open_interest"):
        await getattr(ws, method)("SOL_USDC_PERP")
    await ws.unsubscribe(["trade.SOL_USDC"])
    await ws.ping()
    got = frames(bp_sim, 11)
    assert got[0] == {"method": "SUBSCRIBE", "params": ["trade.SOL_USDC", "depth.200ms.SOL_USDC", "kline.1m.SOL_USDC"]}
    assert [f["params"][0] for f in got[1:10]] == [
        "trade.SOL_USDC", "depth.600ms.SOL_USDC_PERP", "depth.SOL_USDC", "kline.1month.SOL_USDC_PERP",
        "ticker.SOL_USDC_PERP", "markPrice.SOL_USDC_PERP", "bookTicker.SOL_USDC_PERP", "liquidation.SOL_USDC_PERP",
        "openInterest.SOL_USDC_PERP"]
    assert got[10] == {"method": "UNSUBSCRIBE", "params": ["trade.SOL_USDC"]}
    await ws.close()


@pytest.mark.parametrize("call,text", [
    (lambda ws: ws.subscribe([]), "at least one Backpack WebSocket stream is required."),
    (lambda ws: ws.subscribe(["Ticker.SOL_USDC"]), "unsupported Backpack WebSocket stream: Ticker.SOL_USDC"),
    (lambda ws: ws.subscribe_klines("SOL_USDC", "2m"), "unsupported Backpack K-line interval: 2m"),
    (lambda ws: ws.subscribe_depth("SOL_USDC", "100ms"), "unsupported Backpack depth speed: 100ms"),
    (lambda ws: ws.subscribe_trades("SOLUSDC"), "unsupported Backpack stream symbol: SOLUSDC"),
    (lambda ws: ws.subscribe_ticker("SOL-USDC-FUTURES"),
     "unsupported Backpack product symbol SOL-USDC-FUTURES without a product table; use BASE-QUOTE-SPOT, "
     "BASE-QUOTE-SWAP, BASE-QUOTE-PERP or BASE-QUOTE-RFQ, an exchange symbol, or set a product table"),
])
async def test_public_refusals_raise_when_awaited(call, text):
    ws = BackpackPublicWebSocketClient(base_url="ws://127.0.0.1:9/")
    awaitable = call(ws)
    with pytest.raises(ValueError) as info:
        await awaitable
    assert str(info.value) == text


def test_stream_lists_are_sequences_of_text():
    ws = BackpackPublicWebSocketClient()
    with pytest.raises(TypeError):
        ws.subscribe("trade.SOL_USDC")
    with pytest.raises(TypeError):
        ws.subscribe([1])
    with pytest.raises(TypeError):
        ws.subscribe_depth("SOL_USDC", 5)


async def test_private_subscriptions_are_signed(bp_sim):
    ws = private(bp_sim)
    with pytest.raises(ValueError, match=r"^Backpack stream symbol must not be empty\.$"):
        await ws.subscribe_orders("")
    await ws.connect()
    await ws.subscribe_orders()
    event = json.loads(await ws.recv())
    assert event["stream"] == "account.orderUpdate" and event["data"]["X"] == "New"
    await ws.subscribe_positions("SOL-USDC-SWAP")
    await ws.subscribe_rfq("BTC_USDC_RFQ")
    await ws.subscribe(["account.balanceUpdate", "trade.sol_usdc"])
    await ws.unsubscribe(["account.orderUpdate"])
    got = frames(bp_sim, 5)
    assert [f["params"] for f in got] == [["account.orderUpdate"], ["account.positionUpdate.SOL_USDC_PERP"],
                                         ["account.rfqUpdate.BTC_USDC_RFQ"], ["account.balanceUpdate", "trade.SOL_USDC"],
                                         ["account.orderUpdate"]]
    for f in got[:4]:
        assert f["method"] == "SUBSCRIBE" and f["signature"][0] == API_KEY and f["signature"][3] == "60000"
    assert "signature" not in got[4]
    assert bp_sim.logins == [True, True, True, True]
    await ws.close()


async def test_refused_signature(bp_sim):
    ws = private(bp_sim, secret=base64.b64encode(bytes(range(32))).decode())
    await ws.connect()
    await ws.subscribe_orders()
    assert json.loads(await ws.recv())["error"]["message"] == "Invalid signature"
    assert bp_sim.logins == [False]
    await ws.close()


async def test_reconnect_after_the_host_drops_the_connection(bp_sim):
    ws = public(bp_sim)
    await ws.connect()
    bp_sim.drop_after_subscribe = True
    await ws.subscribe_trades("SOL_USDC")
    with pytest.raises((RuntimeError, ValueError)) as info:
        await ws.recv()
    assert str(info.value) in ("request transport failed: WebSocket connection closed.",
                               "WebSocket is not connected; call connect first.")
    bp_sim.drop_after_subscribe = False
    await ws.connect()
    await ws.subscribe_trades("SOL_USDC")
    assert json.loads(await ws.recv())["data"]["p"] == "142.25"
    assert bp_sim.paths == ["/", "/"]
    await ws.close()


async def test_busy_while_a_receive_waits_and_cancelled_receive(bp_sim):
    table = ProductTable([{"exchange": "backpack", "exchange_symbol": "BTC_USDC_20261225",
                           "product_symbol": "BTC-USDC-FUTURES", "product_type": "futures", "exchange_type": "DATED"}])
    ws = public(bp_sim)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Backpack WebSocket client is busy; try again later\.$"):
        ws.set_product_table(table)
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    # The cancelled receive left the socket usable, and the lock free.
    assert ws.set_product_table(table) is None
    await ws.subscribe_ticker("BTC-USDC-FUTURES")
    assert json.loads(await ws.recv())["stream"] == "ticker.BTC_USDC_20261225"
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: SOL-USDC-SWAP"):
        await ws.subscribe_ticker("SOL-USDC-SWAP")
    await ws.close()
