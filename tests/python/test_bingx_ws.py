import asyncio
import gzip
import inspect
import json
import resource
import socket

import pytest

from checks import cancel_and_wait, expect_errors
from vorn._native import BingxPrivateWebSocketClient, BingxPublicWebSocketClient

KEY, SECRET = "sim-key", "sim-secret"


def public(sim, market="spot", path="/market", **kw):
    return BingxPublicWebSocketClient(kw.pop("timeout", 2.0), sim.ws_url(path), market)


def private(sim, market="spot", path="/market", **kw):
    return BingxPrivateWebSocketClient(KEY, SECRET, timeout=kw.pop("timeout", 2.0), http_base_url=sim.rest_url,
                                       ws_base_url=kw.pop("ws_base_url", sim.ws_url(path)), market=market)


def sent(sim, n):
    return [json.loads(t) if t.startswith("{") else t for _, t in sim.wait_frames(n)]


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def test_signatures_and_construction_errors():
    assert str(inspect.signature(BingxPublicWebSocketClient)) == "(timeout=10.0, base_url=None, market='spot')"
    assert str(inspect.signature(BingxPrivateWebSocketClient)) == (
        "(api_key, api_secret, timeout=10.0, http_base_url=None, ws_base_url=None, market='spot')")
    assert BingxPublicWebSocketClient.subscribe_orderbook.__text_signature__ == (
        "($self, product_symbol, depth=5, speed=None)")
    assert BingxPrivateWebSocketClient.listen_key.__text_signature__ == "($self)"
    cases = [
        (lambda: BingxPublicWebSocketClient(0, None, "bogus"), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: BingxPublicWebSocketClient(market=" spot"), ValueError,
         "BingX public WebSocket market must be 'spot', 'swap', or 'coin_swap'"),
        (lambda: BingxPublicWebSocketClient(base_url="  "), ValueError, "WebSocket URL must not be empty."),
        (lambda: BingxPublicWebSocketClient(market=None), TypeError, None),
        (lambda: BingxPrivateWebSocketClient("k", "s", market="perp"), ValueError,
         "BingX private WebSocket market must be 'spot', 'swap', or 'coin_swap'"),
        (lambda: BingxPrivateWebSocketClient(" ", "s"), ValueError, "BingX API key must not be empty."),
        (lambda: BingxPrivateWebSocketClient("k", " "), ValueError, "BingX API secret must not be empty."),
        (lambda: BingxPrivateWebSocketClient("k", "s", ws_base_url="  ///"), ValueError,
         "BingX private WebSocket base URL must not be empty."),
        (lambda: BingxPrivateWebSocketClient("k", "s", timeout=None), TypeError, None),
    ]
    expect_errors(cases)
    BingxPublicWebSocketClient(market="COIN_SWAP")
    BingxPrivateWebSocketClient("k", "s", market="SPOT")


def test_public_subscribe_receive_ping_and_close(bingx_sim):
    bingx_sim.push_on_subscribe = 2

    async def run():
        ws = public(bingx_sim)
        with pytest.raises(ValueError) as info:
            await ws.subscribe_trades("BTC-USDT")
        assert str(info.value) == "WebSocket is not connected; call connect first."
        await ws.connect()
        assert bingx_sim.paths[-1] == "/market"
        assert await ws.subscribe_trades(" btc-usdt-spot ") == "vorn-2"  # the refused call used vorn-1
        ack = json.loads(await ws.recv())
        first = json.loads(await ws.recv())
        bingx_sim.ping()
        bingx_sim.push("Ping")  # a plain text ping too
        second = json.loads(await ws.recv())  # the pings are answered, not returned
        bingx_sim.push("Pong")
        pong = await ws.recv()
        await ws.unsubscribe("BTC-USDT@trade")
        assert json.loads(await ws.recv())["id"] == "vorn-3"
        await ws.ping()
        bingx_sim.wait_frames(5)
        await ws.close()
        await ws.close()
        return ack, first, second, pong

    ack, first, second, pong = asyncio.run(run())
    assert ack == {"id": "vorn-2", "code": 0, "msg": "", "dataType": "BTC-USDT@trade"}
    assert (first["data"]["i"], second["data"]["i"]) == (0, 1)
    assert pong == b'"Pong"'
    frames = sent(bingx_sim, 5)
    assert frames[0] == {"id": "vorn-2", "reqType": "sub", "dataType": "BTC-USDT@trade"}
    assert frames[1:3] == ["Pong", "Pong"]
    assert frames[3] == {"id": "vorn-3", "reqType": "unsub", "dataType": "BTC-USDT@trade"}
    assert frames[4] == "Ping"


SUBSCRIPTIONS = [
    ("spot", lambda ws: ws.subscribe_klines("BTC-USDT", "1m"), "BTC-USDT@kline_1min"),
    ("swap", lambda ws: ws.subscribe_klines("btc-usdt-swap", "1m"), "BTC-USDT@kline_1m"),
    ("spot", lambda ws: ws.subscribe_orderbook("BTC-USDT", 5, "fast"), "BTC-USDT@depth5"),
    ("swap", lambda ws: ws.subscribe_orderbook("BTC-USDT", 5), "BTC-USDT@depth5@500ms"),
    ("swap", lambda ws: ws.subscribe_orderbook("ETH-USDT", 20, "200ms"), "ETH-USDT@depth20@200ms"),
    ("coin_swap", lambda ws: ws.subscribe_orderbook("BTC-USD-SWAP", 5), "BTC-USD@depth5"),
    ("swap", lambda ws: ws.subscribe_mark_price("SOL-USDT"), "SOL-USDT@markPrice"),
    ("spot", lambda ws: ws.subscribe(" BTC-USDT@depth5@500ms "), "BTC-USDT@depth5@500ms"),
]

SUBSCRIPTION_REFUSALS = [
    ("spot", lambda ws: ws.subscribe_trades("BTC-USDT-SWAP"),
     "BingX Swap WebSocket symbol requires the matching public WebSocket URL"),
    ("swap", lambda ws: ws.subscribe_trades("BTC-USD-SWAP"),
     "BingX CoinSwap WebSocket symbol requires the matching public WebSocket URL"),
    ("coin_swap", lambda ws: ws.subscribe_trades("BTC-USDT"), "BingX Coin-M requires a BASE-USD symbol"),
    ("spot", lambda ws: ws.subscribe_trades("BTC--USDT"), "unsupported BingX WebSocket symbol: BTC--USDT"),
    ("spot", lambda ws: ws.subscribe_trades("BTC/USDT"), "unsupported BingX WebSocket symbol: BTC/USDT"),
    ("spot", lambda ws: ws.subscribe_trades("  "), "BingX WebSocket symbol must not be empty."),
    ("swap", lambda ws: ws.subscribe_klines("BTC-USDT", "1min"), "unsupported BingX kline interval: 1min"),
    ("spot", lambda ws: ws.subscribe_orderbook("BTC-USDT", 7), "unsupported BingX orderbook depth: 7"),
    ("swap", lambda ws: ws.subscribe_orderbook("SOL-USDT", 5, "200ms"),
     "BingX 200ms swap depth is only available for BTC-USDT and ETH-USDT"),
    ("coin_swap", lambda ws: ws.subscribe_orderbook("BTC-USD", 5, "200ms"),
     "Coin-M depth has no configurable speed; use the default"),
    ("spot", lambda ws: ws.subscribe("BTC USDT@trade"), "unsupported BingX WebSocket dataType: BTC USDT@trade"),
    ("spot", lambda ws: ws.subscribe(""), "BingX WebSocket dataType must not be empty."),
]


def test_subscription_data_types_and_refusals(bingx_sim):
    async def run():
        for market, call, data_type in SUBSCRIPTIONS:
            ws = public(bingx_sim, market)
            await ws.connect()
            await call(ws)
            await ws.close()
            assert json.loads(bingx_sim.wait_frames(1)[-1][1])["dataType"] == data_type, data_type
            bingx_sim.reset()
        for market, call, text in SUBSCRIPTION_REFUSALS:
            ws = public(bingx_sim, market)
            await ws.connect()
            with pytest.raises(ValueError) as info:
                await call(ws)
            assert str(info.value) == text
            await ws.close()
        with pytest.raises(OverflowError):
            public(bingx_sim).subscribe_orderbook("BTC-USDT", -1)

    asyncio.run(run())
    assert bingx_sim.frames == []


def test_gzip_bomb_is_refused_without_inflating_it(bingx_sim):
    # 256 MiB of spaces compress to about 250 KiB; the socket stops at its cap.
    bomb = gzip.compress(b" " * (256 << 20), compresslevel=9)
    assert len(bomb) < (1 << 20)

    async def run():
        ws = public(bingx_sim)
        await ws.connect()
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        bingx_sim.push(bomb)
        with pytest.raises(RuntimeError) as info:
            await ws.recv()
        grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        bingx_sim.push(b"\x1f\x8bnot gzip at all")
        with pytest.raises(RuntimeError) as garbage:
            await ws.recv()
        bingx_sim.push_gzip('{"after":1}')
        after = await ws.recv()  # the socket stays usable
        await ws.close()
        return str(info.value), grown_kib, str(garbage.value), after

    text, grown_kib, garbage, after = asyncio.run(run())
    assert text.startswith("failed to decode response: failed to decode BingX WebSocket text payload: ")
    assert garbage.startswith("failed to decode response: failed to decode BingX WebSocket text payload: ")
    assert grown_kib < 64 * 1024
    assert after == b'{"after":1}'


def test_drop_reconnect_and_cancelled_recv(bingx_sim):
    async def run():
        ws = public(bingx_sim, timeout=1.0)
        await ws.connect()
        task = asyncio.ensure_future(ws.recv())
        await asyncio.sleep(0.1)
        await cancel_and_wait(task)
        bingx_sim.push_gzip('{"kept":1}')
        assert await ws.recv() == b'{"kept":1}'
        bingx_sim.close_all()
        with pytest.raises(RuntimeError, match="WebSocket connection closed"):
            await ws.recv()
        await ws.connect()
        assert await ws.subscribe_ticker("ETH-USDT") == "vorn-1"
        await ws.close()

    asyncio.run(run())
    assert bingx_sim.paths == ["/market", "/market"]


def test_connect_on_a_live_public_socket_leaves_the_old_session_behind(bingx_sim):
    # Events the old session delivered but the caller never took are not
    # handed out by the new one.
    bingx_sim.push_on_subscribe = 3

    async def run():
        ws = public(bingx_sim)
        await ws.connect()
        await ws.subscribe_trades("BTC-USDT")
        bingx_sim.wait_frames(1)
        await asyncio.sleep(0.3)  # the ack and three trades have arrived
        assert json.loads(await ws.recv())["id"] == "vorn-1"
        await ws.connect()
        assert await ws.subscribe_ticker("ETH-USDT") == "vorn-2"
        assert json.loads(await ws.recv()) == {"id": "vorn-2", "code": 0, "msg": "", "dataType": "ETH-USDT@ticker"}
        await ws.close()

    asyncio.run(run())
    assert bingx_sim.paths == ["/market", "/market"]


def test_private_listen_key_life(bingx_sim):
    async def run():
        ws = private(bingx_sim)
        assert ws.listen_key() is None
        with pytest.raises(ValueError) as info:
            await ws.keep_alive()
        assert str(info.value) == "BingX listen key is not available; call connect first."
        with pytest.raises(ValueError) as info:
            await ws.ping()
        assert str(info.value) == "WebSocket is not connected; call connect first."
        key = await ws.connect()
        assert await ws.connect() == key  # connected: nothing sent
        assert ws.listen_key() == key == "lk-1"
        assert await ws.subscribe_orders() == "vorn-1"
        assert await ws.keep_alive() == "lk-1"
        assert json.loads(await ws.recv())["id"] == "vorn-1"
        bingx_sim.push_gzip('{"e":"executionReport"}')
        event = await ws.recv()
        await ws.close()
        assert ws.listen_key() is None
        return event

    event = asyncio.run(run())
    assert event == b'{"e":"executionReport"}'
    assert bingx_sim.paths == ["/market?listenKey=lk-1"]
    assert [json.loads(t) for p, t in bingx_sim.frames if "listenKey" in p] == [
        {"id": "vorn-1", "reqType": "sub", "dataType": "spot.executionReport"}]
    calls = [(r["method"], dict(r["pairs"]).get("listenKey")) for r in bingx_sim.requests]
    assert calls == [("POST", None), ("PUT", "lk-1"), ("DELETE", "lk-1")]


def test_private_swap_refuses_subscriptions(bingx_sim):
    async def run():
        ws = private(bingx_sim, market="swap", path="/swap-market")
        await ws.connect()
        for call in (ws.subscribe_orders(), ws.subscribe("x"), ws.unsubscribe("x")):
            with pytest.raises(ValueError) as info:
                await call
            assert str(info.value) == (
                "BingX swap private streams are pushed automatically and do not accept subscriptions")
        bingx_sim.push_gzip('{"e":"ACCOUNT_UPDATE"}')
        assert await ws.recv() == b'{"e":"ACCOUNT_UPDATE"}'
        await ws.close()

    asyncio.run(run())


def test_abandoned_listen_keys_are_deleted(bingx_sim):
    async def run():
        ws = private(bingx_sim)
        assert await ws.connect() == "lk-1"
        bingx_sim.close_all()
        with pytest.raises(RuntimeError):
            await ws.recv()
        assert await ws.connect() == "lk-2"  # the stream ended: a new key, the old one deleted
        await ws.close()
        broken = private(bingx_sim, ws_base_url=f"ws://127.0.0.1:{closed_port()}/market")
        with pytest.raises(RuntimeError):
            await broken.connect()  # the key issued for this failed connect is deleted
        assert broken.listen_key() is None

    asyncio.run(run())
    calls = [(r["method"], dict(r["pairs"]).get("listenKey")) for r in bingx_sim.requests]
    assert calls == [("POST", None), ("POST", None), ("DELETE", "lk-1"), ("DELETE", "lk-2"), ("POST", None),
                     ("DELETE", "lk-3")]


def test_listen_key_checks_and_url_encoding(bingx_sim):
    async def run():
        ws = private(bingx_sim)
        for key, text in [("  ", "BingX listen key must not be empty."),
                          ("a/b", "BingX listen key must not contain path separators."),
                          ("a\\b", "BingX listen key must not contain path separators.")]:
            with pytest.raises(ValueError) as info:
                await ws.connect_with_listen_key(key)
            assert str(info.value) == text
        await ws.connect_with_listen_key(" k&x=1#f?g%h ")
        key = ws.listen_key()
        await ws.connect_with_listen_key(" abc ")
        return key, ws.listen_key()

    first, second = asyncio.run(run())
    assert first == "k&x=1#f?g%h" and second == "abc"
    # Nothing in the key can add a parameter, end the query or start a fragment.
    assert bingx_sim.paths == ["/market?listenKey=k%26x%3D1%23f%3Fg%25h", "/market?listenKey=abc"]
    assert bingx_sim.requests == []  # keys the caller owns are never deleted on replacement


def test_busy_while_recv_waits(bingx_sim):
    async def run():
        ws = private(bingx_sim, timeout=1.0)
        await ws.connect()
        task = asyncio.ensure_future(ws.recv())
        await asyncio.sleep(0.1)
        with pytest.raises(RuntimeError) as info:
            ws.listen_key()
        assert str(info.value) == "BingX WebSocket client is busy; try again later."
        bingx_sim.push_gzip('{"x":1}')
        assert await task == b'{"x":1}'
        await ws.close()

    asyncio.run(run())


def test_close_deletes_the_key_even_when_the_socket_close_fails(bingx_sim):
    async def run():
        ws = private(bingx_sim)
        await ws.connect()
        bingx_sim.close_all()
        await asyncio.sleep(0.1)
        try:
            await ws.close()
        except RuntimeError:
            pass
        assert ws.listen_key() is None
        with pytest.raises(ValueError):
            await ws.keep_alive()

    asyncio.run(run())
    assert [r["method"] for r in bingx_sim.requests] == ["POST", "DELETE"]
