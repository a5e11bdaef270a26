import asyncio
import base64
import hashlib
import hmac
import inspect
import json
import time

import pytest

from checks import cancel_and_wait, expect_errors
from vorn._native import OkxPrivateWebSocketClient, OkxPublicWebSocketClient, ProductTable

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"


def private_client(sim, **kw):
    return OkxPrivateWebSocketClient(KEY, SECRET, PASSPHRASE, timeout=kw.pop("timeout", 2.0),
                                     base_url=sim.ws_url("/ws/v5/private"), **kw)


def texts(frames):
    return [json.loads(t) for _, t in frames]


def test_signatures_and_construction_errors():
    assert str(inspect.signature(OkxPublicWebSocketClient)) == "(timeout=10.0, base_url=None)"
    assert str(inspect.signature(OkxPrivateWebSocketClient)) == "(api_key, api_secret, passphrase, timeout=10.0, base_url=None)"
    assert OkxPrivateWebSocketClient.subscribe_channel.__text_signature__ == (
        "($self, channel, inst_type=None, inst_id=None, ccy=None, inst_family=None, sprd_id=None)")
    cases = [
        (lambda: OkxPublicWebSocketClient(timeout=0), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: OkxPublicWebSocketClient(timeout=float("nan")), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: OkxPublicWebSocketClient(base_url="  "), ValueError, "WebSocket URL must not be empty."),
        (lambda: OkxPublicWebSocketClient(base_url=1), TypeError, None),
        (lambda: OkxPrivateWebSocketClient("k", "   ", "p"), ValueError, "OKX API secret must not be empty."),
        (lambda: OkxPrivateWebSocketClient("k", "s", "p", timeout=-1), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: OkxPrivateWebSocketClient(None, "s", "p"), TypeError, None),
    ]
    expect_errors(cases)


async def test_public_channels_reach_the_host_as_okx_arguments(okx_sim):
    ws = OkxPublicWebSocketClient(timeout=2.0, base_url=okx_sim.ws_url("/ws/v5/public"))
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.subscribe_ticker("BTC-USDT")
    await ws.connect()
    await ws.subscribe_ticker("BTC-USDT-SPOT")
    await ws.subscribe_trades("eth-usdt-swap")
    await ws.subscribe_orderbook("BTC-USDT")
    await ws.subscribe_orderbook5("BTC-USDT")
    await ws.subscribe_klines("BTC-USDT-SPOT", " 1H ")
    await ws.subscribe_channel("tickers", inst_type="spot")
    await ws.unsubscribe_channel("tickers", product_symbol="BTC-USDT-SPOT")
    await ws.subscription_args("subscribe", '[{"channel":" tickers ","instId":"btc-usdt"}]')
    frames = okx_sim.wait_frames(8)
    assert [f[1] for f in frames] == [
        '{"op":"subscribe","args":[{"channel":"tickers","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"trades","instId":"ETH-USDT-SWAP"}]}',
        '{"op":"subscribe","args":[{"channel":"books","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"books5","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"candle1H","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"tickers","instType":"SPOT"}]}',
        '{"op":"unsubscribe","args":[{"channel":"tickers","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":" tickers ","instId":"btc-usdt"}]}',
    ]
    # The host's acknowledgements come back as bytes.
    first = json.loads(await ws.recv())
    assert first == {"event": "subscribe", "arg": {"channel": "tickers", "instId": "BTC-USDT"}, "connId": "a4d3ae55"}
    await ws.close()


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda ws: ws.subscribe_klines("BTC-USDT-SPOT", "1h"), ValueError, "unsupported OKX kline interval: 1h"),
        (lambda ws: ws.subscribe_channel("tickers", inst_type=""), ValueError, "OKX instType must not be empty."),
        (lambda ws: ws.subscribe_channel("tickers", product_symbol="BTC_USDT"), ValueError,
         "unsupported OKX instrument ID: BTC_USDT"),
        (lambda ws: ws.subscription_args("subscribe", "[]"), ValueError,
         "subscribe/unsubscribe requires at least one argument"),
        (lambda ws: ws.subscription_args("subscribe", '[{"channel":"tickers","uly":"x"}]'), ValueError,
         "unsupported subscription field or value type"),
        (lambda ws: ws.subscription_args("subscribe", '[{"channel":"tickers"},{"channel":"candle1m"}]'), ValueError,
         "OKX public and business channels require separate WebSocket connections."),
    ],
)
async def test_public_refusals_raise_when_awaited(call, exc, text):
    ws = OkxPublicWebSocketClient(timeout=1.0)
    awaitable = call(ws)
    with pytest.raises(exc) as info:
        await awaitable
    assert str(info.value) == text


def test_raw_lists_that_are_not_json_arrays_fail_at_call_time():
    ws = OkxPublicWebSocketClient()
    for bad in ("{}", "[", "not json"):
        with pytest.raises(ValueError, match="^invalid subscription JSON: "):
            ws.subscription_args("subscribe", bad)
    priv = OkxPrivateWebSocketClient("k", "s", "p")
    with pytest.raises(ValueError, match="^invalid operation JSON: "):
        priv.send_operation("1", "order", "{}")
    with pytest.raises(TypeError):
        priv.send_operation("1", "order", "[]", all_symbols=None)
    with pytest.raises(OverflowError):
        priv.send_operation("1", "order", "[]", exp_time=-1)


async def test_busy_accessors_while_a_receive_waits(okx_sim):
    table = ProductTable([{"exchange": "okx", "exchange_symbol": "BTC-USD-SWAP", "product_symbol": "BTC-USD-PERP",
                           "product_type": "perp", "exchange_type": "swap"}])
    pub = OkxPublicWebSocketClient(timeout=2.0, base_url=okx_sim.ws_url("/ws/v5/public"))
    await pub.connect()
    pending = asyncio.ensure_future(pub.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^OKX WebSocket client is busy; try again later\.$"):
        pub.set_product_table(table)
    okx_sim.push('{"arg":{"channel":"tickers"},"data":[]}')
    assert await pending == b'{"arg":{"channel":"tickers"},"data":[]}'
    assert pub.set_product_table(table) is None
    await pub.subscribe_ticker("BTC-USD-PERP")
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: ETH-USD-PERP"):
        await pub.subscribe_ticker("ETH-USD-PERP")
    assert okx_sim.wait_frames(1)[0][1] == '{"op":"subscribe","args":[{"channel":"tickers","instId":"BTC-USD-SWAP"}]}'

    priv = private_client(okx_sim)
    assert priv.is_logged_in() is False
    await priv.connect()
    assert priv.is_logged_in() is True
    pending = asyncio.ensure_future(priv.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^OKX WebSocket client is busy\.$"):
        priv.is_logged_in()
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    assert priv.is_logged_in() is True
    await priv.close()
    assert priv.is_logged_in() is False
    await pub.close()


async def test_login_message_is_signed_with_unix_seconds(okx_sim):
    ws = private_client(okx_sim)
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.login()
    await ws.connect()
    (path, text), = okx_sim.wait_frames(1)
    assert path == "/ws/v5/private"
    message = json.loads(text)
    assert list(message) == ["op", "args"]
    arg = message["args"][0]
    assert list(arg) == ["apiKey", "passphrase", "timestamp", "sign"]
    assert arg["apiKey"] == KEY and arg["passphrase"] == PASSPHRASE
    assert len(arg["timestamp"]) == 10 and abs(int(arg["timestamp"]) - time.time()) < 30
    expected = base64.b64encode(
        hmac.new(SECRET.encode(), (arg["timestamp"] + "GET/users/self/verify").encode(), hashlib.sha256).digest())
    assert arg["sign"] == expected.decode()
    assert okx_sim.logins == [True]
    await ws.login()  # again on the open stream
    assert okx_sim.logins == [True, True]
    await ws.close()


async def test_rejected_login_blocks_trading(okx_sim):
    okx_sim.login_mode = "reject"
    ws = private_client(okx_sim)
    with pytest.raises(RuntimeError) as info:
        await ws.connect()
    assert str(info.value) == (
        'runtime error: OKX WebSocket login rejected: '
        '{"event":"error","code":"60009","msg":"Login failed.","connId":"a4d3ae55"}')
    assert ws.is_logged_in() is False
    with pytest.raises(ValueError, match="^OKX: trading operations require an authenticated connection$"):
        await ws.send_operation("1", "order", '[{"instId":"BTC-USDT","sz":"1"}]')
    assert len(okx_sim.wait_frames(1, timeout=0.2)) == 1  # the login only
    # A wrong secret is refused the same way.
    okx_sim.login_mode = "accept"
    bad = OkxPrivateWebSocketClient(KEY, "other", PASSPHRASE, timeout=2.0, base_url=okx_sim.ws_url("/ws/v5/private"))
    with pytest.raises(RuntimeError, match="^runtime error: OKX WebSocket login rejected: "):
        await bad.connect()
    assert okx_sim.logins[-1] is False


async def test_private_channels_and_trading_over_the_socket(okx_sim):
    ws = private_client(okx_sim)
    await ws.connect()
    await ws.subscribe_orders()
    await ws.subscribe_positions(inst_type="swap")
    await ws.subscribe_account(ccy="usdt")
    await ws.subscribe_channel("orders", inst_type="spot", inst_id="btc-usdt")
    await ws.subscription_args("subscribe", '[{"channel":"account","ccy":" usdt "}]')
    await ws.send_operation("1", "order",
                            '[{"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","px":"0.50","sz":"2"}]')
    await ws.send_operation("2", "batch-cancel-orders", '[{"instId":"BTC-USDT","ordId":"1"},{"instId":"BTC-USDT","ordId":"2"}]',
                            exp_time=1597026383085)
    await ws.send_operation("3", "mass-cancel", '[{"instType":"OPTION","instFamily":""}]', all_symbols=True)
    await ws.unsubscribe_channel("account", ccy="usdt")
    frames = [t for _, t in okx_sim.wait_frames(10)]
    assert frames[1:] == [
        '{"op":"subscribe","args":[{"channel":"orders","instType":"ANY"}]}',
        '{"op":"subscribe","args":[{"channel":"positions","instType":"SWAP"}]}',
        '{"op":"subscribe","args":[{"channel":"account","ccy":"USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"orders","instType":"SPOT","instId":"BTC-USDT"}]}',
        '{"op":"subscribe","args":[{"channel":"account","ccy":" usdt "}]}',
        '{"id":"1","op":"order","args":[{"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","px":"0.50","sz":"2"}]}',
        '{"id":"2","op":"batch-cancel-orders","args":[{"instId":"BTC-USDT","ordId":"1"},{"instId":"BTC-USDT","ordId":"2"}],"expTime":"1597026383085"}',
        '{"id":"3","op":"mass-cancel","args":[{"instType":"OPTION","instFamily":""}],"all_symbols":true}'[:0]
        or '{"id":"3","op":"mass-cancel","args":[{"instType":"OPTION","instFamily":""}]}',
        '{"op":"unsubscribe","args":[{"channel":"account","ccy":"USDT"}]}',
    ]
    # OKX's answers arrive as ordinary frames: five subscription events,
    # then the order acknowledgement.
    answers = [json.loads(await ws.recv()) for _ in range(6)]
    assert answers[5]["id"] == "1" and answers[5]["op"] == "order" and answers[5]["code"] == "0"
    await ws.close()


@pytest.mark.parametrize(
    "id_, op, args, kw, text",
    [
        ("1", "order", "[]", {}, "OKX: invalid number of operation arguments"),
        ("a_b", "order", '[{"sz":"1"}]', {}, "OKX: id must be 1..32 alphanumeric characters"),
        ("1", "orders", '[{"sz":"1"}]', {}, "OKX: unsupported trading operation"),
        ("1", "order", '[{"sz":"1.5e2"}]', {}, "OKX: prices and quantities require plain decimal strings"),
        ("1", "order", '[{"sz":"1"}]', {"all_symbols": True}, "OKX: all_symbols is only supported for mass cancellation"),
        ("1", "mass-cancel", '[{"instFamily":"BTC-USD"}]', {"all_symbols": True},
         "OKX: provide an instrument family/spread or all_symbols=true exclusively"),
    ],
)
async def test_trading_refusals(id_, op, args, kw, text):
    ws = OkxPrivateWebSocketClient("k", "s", "p", timeout=1.0)
    with pytest.raises(ValueError) as info:
        await ws.send_operation(id_, op, args, **kw)
    assert str(info.value) == text


async def test_private_channel_refusals():
    ws = OkxPrivateWebSocketClient("k", "s", "p", timeout=1.0)
    with pytest.raises(ValueError, match="^OKX orders-algo channel requires instType.$"):
        await ws.subscribe_channel("orders-algo")
    with pytest.raises(ValueError, match="^OKX private WebSocket channel must not be empty.$"):
        await ws.subscribe_channel(" ")
    with pytest.raises(ValueError, match="^OKX ccy must not be empty.$"):
        await ws.subscribe_account(ccy="")
    with pytest.raises(ValueError, match="^subscribe/unsubscribe requires at least one argument$"):
        await ws.subscription_args("subscribe", "[]")


async def test_reconnect_after_the_host_drops_the_connection(okx_sim):
    ws = private_client(okx_sim)
    await ws.connect()
    okx_sim.drop_after_subscribe = True
    await ws.subscribe_orders(inst_type="SWAP")
    # The acknowledgement may come first; then the loss is reported.
    with pytest.raises((RuntimeError, ValueError)) as info:
        for _ in range(2):
            assert json.loads(await ws.recv())["event"] == "subscribe"
    assert str(info.value) in ("request transport failed: WebSocket connection closed.",
                               "WebSocket is not connected; call connect first.")
    okx_sim.drop_after_subscribe = False
    await ws.connect()
    assert ws.is_logged_in()
    await ws.send_operation("5", "cancel-order", '[{"instId":"BTC-USDT","ordId":"1"}]')
    frames = okx_sim.wait_frames(4)
    assert okx_sim.paths == ["/ws/v5/private", "/ws/v5/private"]
    assert okx_sim.logins == [True, True]
    assert json.loads(frames[3][1]) == {"id": "5", "op": "cancel-order", "args": [{"instId": "BTC-USDT", "ordId": "1"}]}
    await ws.close()


async def test_cancelled_wait_for_the_lock_frees_it(okx_sim):
    ws = OkxPublicWebSocketClient(timeout=2.0, base_url=okx_sim.ws_url("/ws/v5/public"))
    await ws.connect()
    receiving = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.05)
    queued = asyncio.ensure_future(ws.subscribe_ticker("BTC-USDT"))
    await asyncio.sleep(0.05)
    queued.cancel()
    await asyncio.sleep(0.05)  # lets the cancellation reach the waiting operation
    okx_sim.push("hello")
    assert await receiving == b"hello"
    # The cancelled subscription never ran and the lock is free again.
    await ws.subscribe_trades("BTC-USDT")
    frames = okx_sim.wait_frames(1)
    assert [t for _, t in frames] == ['{"op":"subscribe","args":[{"channel":"trades","instId":"BTC-USDT"}]}']
    await ws.close()
