"""The Binance WebSocket classes against the simulated Binance on 127.0.0.1."""

import asyncio
import json
import math

import pytest

from checks import cancel_and_wait
from sim.binance_server import BinanceSim
from vorn._native import (
    BinanceEquityWebSocketClient,
    BinancePrivateWebSocketClient,
    BinancePublicWebSocketClient,
    BinanceWebSocketApiClient,
    ProductTable,
)

KEY = "sim-key"
SECRET = "sim-secret"
# RFC 8032 section 7.1, TEST 1.
SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"
PUBLIC = bytes.fromhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
DISCONNECTED = "request transport failed: Binance WebSocket API disconnected; reconnect and reconcile orders before retrying"


@pytest.fixture(scope="module")
def sim():
    with BinanceSim(api_key=KEY, api_secret=SECRET, ed25519_public_key=PUBLIC) as s:
        yield s


@pytest.fixture
def exchange(sim):
    sim.http_requests.clear()
    sim.ws_messages.clear()
    sim.ws_paths.clear()
    sim.push_on_subscribe = 1
    sim.push_interval = 0.0
    sim.api_flood = 0
    sim.api_silent = set()
    sim.close_after_subscribe = False
    sim.listen_key_answer = None
    return sim


def api_client(sim, timeout=5.0, **kw):
    return BinanceWebSocketApiClient(base_url=sim.ws_url + "/ws-api/v3", timeout=timeout, **kw)


async def released(probe):
    """Waits until `probe` stops raising the busy error: a cancelled awaitable
    gives its lock back from the bridge's thread, a moment after asyncio
    reports the cancellation."""
    for _ in range(100):
        try:
            return probe()
        except RuntimeError as e:
            assert "busy" in str(e)
            await asyncio.sleep(0.01)
    return probe()


async def recv_json(client):
    return json.loads(await client.recv())


async def receive_giving_up(client, count, key):
    """`key` of `count` JSON frames, read by receives that keep giving up
    (time-outs of 0.3 to 1.1 ms) around the time the next frame arrives."""
    seen = []
    deadline = asyncio.get_running_loop().time() + 30
    while len(seen) < count and asyncio.get_running_loop().time() < deadline:
        try:
            seen.append(json.loads(await asyncio.wait_for(client.recv(), 0.0003 + 0.0004 * (len(seen) % 3)))[key])
        except asyncio.TimeoutError:
            pass
    return seen


def taken_at_once(receive):
    """The payload of a receive that finishes without suspending."""
    steps = receive.__await__()
    try:
        steps.send(None)
    except StopIteration as done:
        return done.value
    steps.close()
    raise AssertionError("the receive had to wait")


# ---------------------------------------------------------------------------
# WebSocket API


async def test_api_ids_and_matching_responses(exchange):
    client = api_client(exchange)
    await client.connect()
    ids = await asyncio.gather(client.request("ping", "{}"), client.request("time", "{}"))
    assert sorted(ids) == [1, 2]
    answers = [await recv_json(client), await recv_json(client)]
    assert sorted(a["id"] for a in answers) == [1, 2]
    sent = [json.loads(t) for _, t in exchange.ws_messages]
    assert {(m["id"], m["method"]) for m in sent} == {(ids[0], "ping"), (ids[1], "time")}
    await client.close()


async def test_api_hmac_signed_order_is_accepted(exchange):
    client = api_client(exchange, api_key=KEY, api_secret=SECRET)
    await client.connect()
    params = {"symbol": "BTCUSDT", "side": "BUY", "type": "LIMIT", "timeInForce": "GTC", "quantity": "0.5",
              "price": "100.10", "recvWindow": 5000}
    rid = await client.request("order.place", json.dumps(params))
    answer = await recv_json(client)
    assert answer["id"] == rid and answer["status"] == 200
    sent = json.loads(exchange.ws_messages[-1][1])
    assert list(sent) == ["id", "method", "params"]
    assert list(sent["params"]) == list(params) + ["apiKey", "timestamp", "signature"]
    await client.close()


async def test_api_wrong_secret_is_refused_by_the_exchange(exchange):
    client = api_client(exchange, api_key=KEY, api_secret="wrong")
    await client.connect()
    await client.request("account.status", "{}")
    assert (await recv_json(client))["status"] == 401
    await client.close()


async def test_api_ed25519_session_logon(exchange):
    client = api_client(exchange, api_key=KEY, ed25519_seed=SEED)
    await client.connect()
    rid = await client.request("session.logon", "{}")
    answer = await recv_json(client)
    assert answer == {"id": rid, "status": 200, "result": {"apiKey": KEY, "authorizedSince": answer["result"]["authorizedSince"]}}
    sig = json.loads(exchange.ws_messages[-1][1])["params"]["signature"]
    assert len(sig) == 88 and sig.endswith("==")
    await client.close()


async def test_api_request_before_connect_uses_an_id(exchange):
    client = api_client(exchange)
    with pytest.raises(RuntimeError) as e:
        await client.request("ping", "{}")
    assert str(e.value) == DISCONNECTED
    await client.connect()
    assert await client.request("ping", "{}") == 2
    await client.close()


@pytest.mark.parametrize("kind", ["api", "public"])
async def test_time_outs_too_long_for_the_clock_mean_no_deadline(exchange, kind):
    exchange.push_on_subscribe = 0
    client = api_client(exchange, timeout=1e10) if kind == "api" else public_client(exchange, timeout=1e10)
    await client.connect()
    with pytest.raises(asyncio.TimeoutError):  # still waiting, not failed at once
        await asyncio.wait_for(client.recv(), 0.3)
    await client.close()


async def test_api_params_nested_too_deep_are_refused(exchange):
    client = api_client(exchange)
    with pytest.raises(ValueError, match="recursion limit exceeded"):
        client.request("ping", "[" * 100_000 + "]" * 100_000)


async def test_api_argument_errors(exchange):
    with pytest.raises(ValueError, match="^market must be spot, futures or coin_futures$"):
        BinanceWebSocketApiClient("Spot")
    for t in (0, -1.0, math.nan):
        with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
            BinanceWebSocketApiClient(timeout=t)
    with pytest.raises(ValueError, match="^Binance WebSocket API: choose HMAC or Ed25519 credentials$"):
        BinanceWebSocketApiClient(api_key="k", api_secret="s", ed25519_seed=SEED)
    with pytest.raises(ValueError, match="^Binance WebSocket API: credentials must not be empty$"):
        BinanceWebSocketApiClient(api_key="\u2003", api_secret="s")
    client = api_client(exchange)
    with pytest.raises(ValueError):
        client.request("ping", "{not json")
    pending = client.request("ping", "[]")
    with pytest.raises(ValueError, match="^Binance WebSocket API: params must be a JSON object$"):
        await pending


async def test_api_receive_times_out_and_the_connection_stays(exchange):
    exchange.api_silent = {"ping"}
    client = api_client(exchange, timeout=0.3)
    await client.connect()
    await client.request("ping", "{}")
    with pytest.raises(RuntimeError, match="^request transport failed: Binance WebSocket API receive timed out$"):
        await client.recv()
    rid = await client.request("time", "{}")
    assert (await recv_json(client))["id"] == rid
    await client.close()


async def test_api_cancelled_recv_leaves_the_socket_usable(exchange):
    client = api_client(exchange)
    await client.connect()
    waiting = asyncio.ensure_future(client.recv())
    await asyncio.sleep(0.1)
    await cancel_and_wait(waiting)
    rid = await client.request("ping", "{}")
    assert (await recv_json(client))["id"] == rid
    await client.close()


async def test_api_receives_given_up_lose_and_reorder_nothing(exchange):
    count = 300
    exchange.api_flood = count
    exchange.push_interval = 0.0005
    client = api_client(exchange)
    await client.connect()
    assert await receive_giving_up(client, count, "flood") == list(range(count))
    await client.close()


async def test_api_queue_overflow_closes_the_connection(exchange):
    exchange.api_flood = 1100
    client = api_client(exchange)
    await client.connect()
    await asyncio.sleep(0.5)  # the task queues 1024 frames, then gives up on the connection
    frames = [taken_at_once(client.recv())]  # queued frames are handed over at once
    while True:
        try:
            frames.append(await client.recv())
        except RuntimeError as e:
            assert str(e) == DISCONNECTED
            break
    assert [json.loads(f)["flood"] for f in frames] == list(range(1024))
    with pytest.raises(RuntimeError, match="disconnected"):
        await client.request("ping", "{}")
    # A new connect opens a fresh socket and keeps the id sequence.
    exchange.api_flood = 0
    await client.connect()
    assert await client.request("ping", "{}") == 2
    # Its answer comes back on the fresh socket (and the simulator is done
    # with it before the next test begins).
    assert (await recv_json(client))["id"] == 2
    await client.close()


async def test_api_close_twice_then_recv(exchange):
    client = api_client(exchange)
    await client.connect()
    await client.connect()  # no-op on a live session
    await client.request("ping", "{}")
    await client.recv()
    assert exchange.ws_paths == ["/ws-api/v3"]
    await client.close()
    await client.close()
    with pytest.raises(RuntimeError, match="disconnected"):
        await client.recv()


# ---------------------------------------------------------------------------
# Public market streams


def public_client(sim, timeout=5.0, **kw):
    return BinancePublicWebSocketClient(timeout, sim.ws_url + "/ws", **kw)


async def test_public_subscribe_receive_unsubscribe(exchange):
    client = public_client(exchange)
    await client.connect()
    assert await client.subscribe(["btcusdt@trade", " ethusdt@depth "]) == 1
    assert await recv_json(client) == {"result": None, "id": 1}
    events = [await recv_json(client), await recv_json(client)]
    assert {e["s"] for e in events} == {"BTCUSDT", "ETHUSDT"}
    assert await client.subscribe_klines("BTC-USDT-SPOT", "1M") == 2
    assert await client.subscribe_agg_trades("BTCUSDT") == 3
    assert await client.unsubscribe(("btcusdt@trade",)) == 4
    while (await recv_json(client)).get("id") != 4:  # the simulator records before it answers
        pass
    sent = [t for _, t in exchange.ws_messages]
    assert sent[0] == '{"method":"SUBSCRIBE","params":["btcusdt@trade","ethusdt@depth"],"id":1}'
    assert json.loads(sent[1])["params"] == ["btcusdt@kline_1M"]
    assert json.loads(sent[2])["params"] == ["btcusdt@aggTrade"]
    assert sent[3] == '{"method":"UNSUBSCRIBE","params":["btcusdt@trade"],"id":4}'
    await client.close()


async def test_public_errors(exchange):
    with pytest.raises(ValueError, match="^unsupported Binance public stream profile: futures$"):
        BinancePublicWebSocketClient(profile="futures")
    for t in (0, -1, math.inf, math.nan):
        with pytest.raises(ValueError, match="WebSocket timeout must be a positive finite number"):
            BinancePublicWebSocketClient(t)
    client = public_client(exchange)
    with pytest.raises(TypeError):
        client.subscribe("btcusdt@trade")
    with pytest.raises(ValueError, match=r"^at least one stream is required\.$"):
        await client.subscribe([])
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await client.subscribe_trades("BTC-USDT-SPOT")
    await client.connect()
    assert await client.subscribe_ticker("ETH-USDT-SPOT") == 2  # the failed send used id 1
    with pytest.raises(ValueError, match="^Binance Spot WebSocket does not support non-Spot product: ETH-USDT-SWAP$"):
        await client.subscribe_orderbook("ETH-USDT-SWAP")
    await client.close()


async def test_public_busy_while_recv_waits_and_cancel_keeps_the_socket(exchange):
    exchange.push_on_subscribe = 0
    client = public_client(exchange)
    assert client.url() == exchange.ws_url + "/ws"
    await client.connect()
    waiting = asyncio.ensure_future(client.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match="^Binance WebSocket client is busy$"):
        client.url()
    with pytest.raises(RuntimeError, match=r"^Binance WebSocket client is busy; try again later\.$"):
        client.set_product_table(ProductTable([]))
    await cancel_and_wait(waiting)
    assert (await released(client.url)).endswith("/ws")
    assert await client.subscribe(["btcusdt@trade"]) == 1
    assert await recv_json(client) == {"result": None, "id": 1}
    await client.close()


async def test_public_stream_limit_counts_live_subscriptions(exchange):
    exchange.push_on_subscribe = 0
    client = public_client(exchange)
    await client.connect()
    names = [f"s{i}@trade" for i in range(1024)]
    await client.subscribe(names)  # exactly the limit
    too_many = r"^Binance spot WebSocket supports at most 1024 streams\.$"
    with pytest.raises(ValueError, match=too_many):
        await client.subscribe(["new@trade"])
    await client.subscribe(["s5@trade", "s5@trade"])  # already subscribed: counts once
    await client.unsubscribe(["s0@trade", "not-subscribed@trade"])
    await client.subscribe(["new@trade"])  # the freed place
    with pytest.raises(ValueError, match=too_many):
        await client.subscribe(["s0@trade"])
    await client.close()
    await client.connect()  # a new stream starts with no subscriptions
    await client.subscribe([f"t{i}@trade" for i in range(1024)])
    await client.close()


async def test_public_every_pushed_frame_arrives_once_in_order(exchange):
    exchange.push_on_subscribe = 3000
    client = public_client(exchange)
    await client.connect()
    await client.subscribe(["btcusdt@trade"])
    assert await recv_json(client) == {"result": None, "id": 1}
    first = (await recv_json(client))["t"]
    await asyncio.sleep(0.2)  # frames pile up behind the first
    ids = [first, json.loads(taken_at_once(client.recv()))["t"]]
    ids += [(await recv_json(client))["t"] for _ in range(2998)]
    assert ids == list(range(first, first + 3000))
    await client.close()


async def test_public_receives_given_up_lose_and_reorder_nothing(exchange):
    # Events trickle in while receives keep giving up around the time the
    # next one arrives: a frame taken for a receive that was just cancelled
    # must go to the next receive, in order.
    count = 400
    exchange.push_on_subscribe = count
    exchange.push_interval = 0.0005
    client = public_client(exchange)
    await client.connect()
    await client.subscribe(["btcusdt@trade"])
    assert await recv_json(client) == {"result": None, "id": 1}
    ids = await receive_giving_up(client, count, "t")
    assert ids == list(range(ids[0], ids[0] + count))
    await client.close()


async def test_public_recv_without_a_running_loop_takes_nothing(exchange):
    client = public_client(exchange)
    await client.connect()
    await client.subscribe(["btcusdt@trade"])
    await asyncio.sleep(0.1)  # the answer and the event are waiting
    with pytest.raises(RuntimeError, match="no running event loop"):
        await asyncio.to_thread(client.recv)
    assert await recv_json(client) == {"result": None, "id": 1}
    assert (await recv_json(client))["e"] == "trade"
    await client.close()


async def test_public_closed_by_peer(exchange):
    exchange.close_after_subscribe = True
    client = public_client(exchange)
    await client.connect()
    await client.subscribe(["btcusdt@trade"])
    assert await recv_json(client) == {"result": None, "id": 1}
    with pytest.raises(RuntimeError, match="^request transport failed"):
        await client.recv()


# ---------------------------------------------------------------------------
# Private account streams


def private_client(sim, profile="futures", **kw):
    return BinancePrivateWebSocketClient(
        KEY, SECRET, 5.0, spot_http_base_url=sim.http_url, futures_http_base_url=sim.http_url,
        ws_base_url=sim.ws_url + "//", profile=profile, **kw)


def rest(sim):
    return [(r["method"], r["path"], r["params"]) for r in sim.http_requests if "listen" in r["path"].lower()]


async def test_private_listen_key_flow(exchange):
    client = private_client(exchange)
    assert client.listen_key() is None
    key = await client.connect()
    assert key == f"simKey{exchange.listen_key_seq}"
    assert client.listen_key() == key
    assert (await recv_json(client))["e"] == "ORDER_TRADE_UPDATE"
    assert exchange.ws_paths[-1] == f"/ws/{key}"
    assert await client.connect() == key  # live stream: no second key
    await client.keep_alive()
    await client.close_listen_key()
    assert client.listen_key() is None
    with pytest.raises(RuntimeError, match=r"^runtime error: missing Binance listen key\.$"):
        await client.connect()
    await client.close()
    await client.close()
    assert rest(exchange) == [("POST", "/fapi/v1/listenKey", {}), ("PUT", "/fapi/v1/listenKey", {}),
                              ("DELETE", "/fapi/v1/listenKey", {})]
    assert all(r["headers"]["x-mbx-apikey"] == KEY for r in exchange.http_requests)


async def test_private_connect_after_the_stream_ended_takes_a_new_key(exchange):
    exchange.close_after_subscribe = True
    client = private_client(exchange)
    first = await client.connect()
    assert (await recv_json(client))["e"] == "ORDER_TRADE_UPDATE"
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket connection closed\\.$"):
        await client.recv()
    second = await client.connect()
    assert second != first and client.listen_key() == second
    # The host records a connection's path in its own handler, which may run
    # just after connect has returned here.
    for _ in range(100):
        if exchange.ws_paths[-1:] == [f"/ws/{second}"]:
            break
        await asyncio.sleep(0.02)
    assert exchange.ws_paths[-2:] == [f"/ws/{first}", f"/ws/{second}"]
    assert [r[:2] for r in rest(exchange)] == [("POST", "/fapi/v1/listenKey")] * 2
    await client.close()


async def test_private_close_also_closes_the_key(exchange):
    client = private_client(exchange)
    await client.connect()
    await client.close()
    assert client.listen_key() is None
    assert [m for m, _, _ in rest(exchange)] == ["POST", "DELETE"]


async def test_private_margin_keep_alive_alone_names_the_key(exchange):
    client = private_client(exchange, profile="margin_risk")
    key = await client.connect()
    await client.keep_alive()
    await client.close()
    assert rest(exchange) == [("POST", "/sapi/v1/margin/listen-key", {}),
                              ("PUT", "/sapi/v1/margin/listen-key", {"listenKey": key}),
                              ("DELETE", "/sapi/v1/margin/listen-key", {})]
    assert client.listen_key() is None


@pytest.mark.parametrize("profile, path, tag", [
    ("coin_futures", "/dapi/v1/listenKey", "coin"),
    ("options", "/eapi/v1/listenKey", "options"),
    ("portfolio_margin", "/papi/v1/listenKey", "pm"),
])
async def test_private_profiles_use_their_market_hosts(exchange, profile, path, tag):
    base = exchange.http_url + "/m/"
    client = BinancePrivateWebSocketClient(
        KEY, SECRET, 5.0, spot_http_base_url=base + "spot", futures_http_base_url=base + "futures",
        ws_base_url=exchange.ws_url, profile=profile, coin_futures_http_base_url=base + "coin",
        options_http_base_url=base + "options", portfolio_margin_http_base_url=base + "pm")
    key = await client.connect()
    await client.keep_alive()
    await client.close()
    calls = [(r["method"], r["path"], r["tag"], r["params"]) for r in exchange.http_requests if r["path"] == path]
    assert calls == [("POST", path, tag, {}), ("PUT", path, tag, {}), ("DELETE", path, tag, {})]
    assert exchange.ws_paths[-1] == f"/ws/{key}"


@pytest.mark.parametrize("answer, error, text", [
    ("a/b", ValueError, r"^Binance listen key must not contain path separators\.$"),
    ("  ", RuntimeError, "Binance listen key response did not include listenKey"),
])
async def test_private_bad_listen_keys_open_nothing(exchange, answer, text, error):
    exchange.listen_key_answer = answer
    client = private_client(exchange)
    with pytest.raises(error, match=text):
        await client.connect()
    assert client.listen_key() is None
    assert exchange.ws_paths == []


async def test_private_argument_errors(exchange):
    with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
        BinancePrivateWebSocketClient("  ", SECRET, 0)
    for key, secret in (("  ", SECRET), (KEY, "\u3000\u00a0")):  # Unicode white space is blank too
        with pytest.raises(ValueError, match=r"^Binance API key and secret must not be empty\.$"):
            BinancePrivateWebSocketClient(key, secret)
    with pytest.raises(ValueError, match="^unsupported Binance private stream profile: spot$"):
        BinancePrivateWebSocketClient(KEY, SECRET, profile="spot")
    with pytest.raises(ValueError, match=r"^Binance private WebSocket base URL must not be empty\.$"):
        BinancePrivateWebSocketClient(KEY, SECRET, ws_base_url=" / ")
    client = private_client(exchange)
    with pytest.raises(ValueError, match=r"^Binance listen key is not available; call connect first\.$"):
        await client.keep_alive()
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await client.recv()


async def test_private_busy_while_recv_waits(exchange):
    client = private_client(exchange)
    await client.connect()
    await client.recv()
    waiting = asyncio.ensure_future(client.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Binance WebSocket client is busy; try again later\.$"):
        client.listen_key()
    await cancel_and_wait(waiting)
    assert await released(client.listen_key) is not None
    await client.close()


# ---------------------------------------------------------------------------
# Equity streams


async def test_equity_stream(exchange):
    client = BinanceEquityWebSocketClient("quote", "AAPL-USD-EQUITY", base_url=exchange.ws_url + "/equity///")
    assert client.url() == exchange.ws_url + "/equity/ws/AAPL@quote"
    await client.connect()
    assert (await recv_json(client))["stream"] == "AAPL@quote"
    waiting = asyncio.ensure_future(client.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Binance Equity WebSocket client is busy; try again later\.$"):
        client.url()
    await cancel_and_wait(waiting)
    await client.close()


def test_equity_errors():
    with pytest.raises(ValueError, match=r"^Binance Equity interval is required\.$"):
        BinanceEquityWebSocketClient("kline", "AAPL")
    with pytest.raises(ValueError, match="^unsupported Binance Equity WebSocket stream: Quote$"):
        BinanceEquityWebSocketClient("Quote", "AAPL")
    with pytest.raises(TypeError):
        BinanceEquityWebSocketClient()
    assert BinanceEquityWebSocketClient("price").url().endswith("/equity/ws/price")


def test_docstrings_show_the_constructor_signatures():
    import inspect

    assert str(inspect.signature(BinanceWebSocketApiClient)) == (
        "(market='spot', api_key=None, api_secret=None, ed25519_seed=None, timeout=10.0, base_url=None)")
    assert str(inspect.signature(BinancePublicWebSocketClient)) == "(timeout=10.0, base_url=None, profile='spot')"
    assert str(inspect.signature(BinanceEquityWebSocketClient)) == (
        "(stream, product_symbol=None, interval=None, listen_key=None, timeout=10.0, base_url=None)")
    assert "profile='futures'" in str(inspect.signature(BinancePrivateWebSocketClient))
