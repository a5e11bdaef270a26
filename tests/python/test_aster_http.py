"""AsterHttpClient against the simulated exchange, which recovers the signer of
every signed request from the EIP-712 signature over the exact form text it
received."""

import asyncio
import os
import threading
import time

import pytest

from checks import expect_unsent_refusal
from sim.aster_server import USER, recover_signer
from vorn import AsterHttpClient, _native

KEY = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
SIGNER = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"  # of KEY, by eth-account (tests/vectors/aster_signer_addresses.txt)
VECTORS = os.path.join(os.path.dirname(__file__), "..", "vectors")


def client(sim, **kw):
    args = dict(user_address=USER, signer_address=SIGNER, private_key=KEY, spot_base_url=sim.rest_url,
                futures_base_url=sim.rest_url)
    args.update(kw)
    return AsterHttpClient(**args)


def rows(name):
    with open(os.path.join(VECTORS, name)) as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def test_the_simulators_recovery_agrees_with_eth_account():
    addresses = dict(rows("aster_signer_addresses.txt"))
    for key, message_hex, _, signature in rows("aster_sign_message.txt"):
        message = "" if message_hex == "-" else bytes.fromhex(message_hex).decode()
        assert recover_signer(message, signature) == addresses[key]
    assert addresses[KEY[2:]] == SIGNER


def test_surface_and_start_up_order():
    names = _native.__all__
    aster = ["AsterHttpClient", "AsterPublicWebSocketClient", "AsterPrivateWebSocketClient"]
    # Start-up steps 4 to 6, after the three Arcus classes.
    assert names[3:6] == aster
    assert AsterHttpClient.__text_signature__ == (
        "(user_address=None, signer_address=None, private_key=None, timeout=10.0, spot_base_url=None, "
        "futures_base_url=None, prediction_base_url=None)")
    assert AsterHttpClient.request_raw_json.__text_signature__ == "($self, method, market, path, params=None, signed=True)"
    assert AsterHttpClient.reserve_nonce.__text_signature__ == "($self)"


def test_signed_order_as_the_exchange_recovers_it(aster_sim):
    c = client(aster_sim)
    status, headers, data = c.private_request_json(
        "place_futures_order", [("type", "LIMIT"), ("price", "65000.5"), ("product_symbol", "BTC-USDT-SWAP"),
                                ("quantity", "0.010"), ("side", "buy"), ("timeInForce", "GTC")])
    assert status == 200 and data["orderId"] == 22542179 and data["side"] == "BUY"
    req = aster_sim.requests[-1]
    assert (req["method"], req["path"]) == ("POST", "/fapi/v3/order")
    assert req["headers"]["content-type"] == "application/x-www-form-urlencoded"
    assert [k for k, _ in req["params"]] == ["type", "price", "quantity", "timeInForce", "symbol", "side", "nonce",
                                             "user", "signer", "signature"]
    assert req["signed_text"] == req["form"][: req["form"].rindex("&signature=")]
    assert req["recovered"] == SIGNER and req["signer_ok"]
    nonce = int(dict(req["params"])["nonce"])
    assert abs(nonce - time.time_ns() // 1000) < 60_000_000

    async def go():
        return await c.private_request_json_async("get_spot_open_orders", [("symbol", "BTCUSDT")])

    assert asyncio.run(go())[0] == 200
    req = aster_sim.requests[-1]
    assert req["method"] == "GET" and req["body"] == ""
    assert [k for k, _ in req["params"]] == ["symbol", "nonce", "signer", "signature"]
    assert req["signer_ok"]
    # A value that needs encoding is signed as it is sent.
    c.private_request_json("place_spot_batch_orders_raw", [("batchOrders", '[{"note":"a b&c=d"}]')])
    req = aster_sim.requests[-1]
    assert req["form"].startswith("batchOrders=%5B%7B%22note%22%3A%22a+b%26c%3Dd%22%7D%5D&nonce=")
    assert req["params"][0] == ("batchOrders", '[{"note":"a b&c=d"}]') and req["signer_ok"]


def test_nonces_strictly_increase_across_concurrent_calls(aster_sim):
    c = client(aster_sim)
    first, second = c.reserve_nonce(), c.reserve_nonce()
    assert first < second

    def many():
        for _ in range(10):
            c.private_request_json("get_spot_account", [])

    threads = [threading.Thread(target=many) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    async def gathered():
        await asyncio.gather(*(c.private_request_json_async("get_futures_balance", []) for _ in range(20)))

    asyncio.run(gathered())
    nonces = [int(dict(r["params"])["nonce"]) for r in aster_sim.requests]
    assert len(nonces) == 60 and len(set(nonces)) == 60 and min(nonces) > second
    assert all(r["signer_ok"] for r in aster_sim.requests)
    assert c.reserve_nonce() > max(nonces)
    assert abs(max(nonces) - time.time_ns() // 1000) < 60_000_000


def test_errors_raise_with_status_headers_and_data(aster_sim):
    c = client(aster_sim)
    with pytest.raises(RuntimeError, match=r"Aster API error \[-2019\]: Margin is insufficient\.") as info:
        c.private_request_json("place_futures_order", [("symbol", "BTCUSDT"), ("side", "SELL"), ("type", "MARKET"),
                                                       ("quantity", "999")])
    assert info.value.status_code == 200
    assert info.value.response_data == {"code": -2019, "msg": "Margin is insufficient."}
    assert ("content-type", "application/json") in info.value.resp_headers
    wrong = client(aster_sim, signer_address="0x" + "11" * 20)
    with pytest.raises(RuntimeError, match=r"Signature for this request is not valid") as info:
        wrong.private_request_json("get_spot_account")
    assert info.value.status_code == 401
    assert not aster_sim.requests[-1]["signer_ok"]
    # A raw request hands the same answer back instead of raising.
    status, _, data = c.request_raw_json("GET", "SPOT", "/status/400", None, False)
    assert status == 400 and data == {"status": 400}
    status, _, data = c.request_raw_auto_json("get", "/api/v3/time", [], signed=False)
    assert data == {"serverTime": 1700000000000}
    with pytest.raises(ValueError, match=r"^unsupported Aster private method: nope$"):
        c.private_request_json("nope")
    before = len(aster_sim.requests)
    with pytest.raises(ValueError, match=r"^invalid Aster side: HOLD; expected one of BUY, SELL$"):
        c.private_request_json("place_spot_order", [("symbol", "B"), ("side", "hold"), ("type", "MARKET"), ("quantity", "1")])
    assert len(aster_sim.requests) == before


# Fields that an operation checks itself reach its own rule through the
# dispatcher: the input-contract step in front neither refuses what the
# operation accepts nor answers in the operation's place.
@pytest.mark.parametrize("name, params, outcome", [
    ("place_futures_order", [("symbol", "BTCUSDT"), ("side", "SELL"), ("type", "MARKET"), ("quantity", "1"),
                             ("pegOffset", "-1.5")], ("pegOffset", "-1.5")),
    ("place_futures_chase_order", [("symbol", "BTCUSDT"), ("side", "BUY"), ("quantityUnit", "BASE"),
                                   ("quantity", "1"), ("chaseOffset", "0")], ("chaseOffset", "0")),
    ("place_spot_order", [("symbol", "BTCUSDT"), ("side", "BUY"), ("type", "LIMIT"), ("timeInForce", "GTC"),
                          ("quantity", "0"), ("price", "1")], "Aster parameter quantity must be greater than zero"),
    ("withdraw_spot_signed", [("chainId", "56"), ("asset", "USDT"), ("amount", "abc"), ("fee", "0"),
                              ("receiver", "0x" + "11" * 20), ("userNonce", "1"), ("userSignature", "0x12")],
     "Aster: amount requires a positive plain decimal string"),
    ("withdraw_futures_signed", [("chainId", "56"), ("asset", "USDT"), ("amount", "0"), ("fee", "0"),
                                 ("receiver", "0x" + "11" * 20), ("userNonce", "1"), ("userSignature", "0x12")],
     "Aster: amount requires a positive plain decimal string"),
])
def test_operations_answer_for_their_own_fields(aster_sim, name, params, outcome):
    c = client(aster_sim)
    if isinstance(outcome, str):
        expect_unsent_refusal(aster_sim, lambda: c.private_request_json(name, params), outcome)
    else:
        c.private_request_json(name, params)
        (req,) = aster_sim.requests
        assert outcome in req["params"] and req["signer_ok"]


def test_construction_and_argument_refusals(aster_sim):
    public = AsterHttpClient(spot_base_url=aster_sim.rest_url, futures_base_url=aster_sim.rest_url)
    assert public.public_request_json("get_futures_ticker_price", [("product_symbol", "ETH-USDT-SWAP")])[2]["symbol"] == "ETHUSDT"
    assert aster_sim.requests[-1]["path"] == "/fapi/v3/ticker/price" and "signed_text" not in aster_sim.requests[-1]
    with pytest.raises(ValueError, match=r"^Signed Aster requests require signer_address and private_key\.$"):
        public.private_request_json("get_spot_account")
    with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
        AsterHttpClient(timeout=0.0)
    with pytest.raises(TypeError):
        AsterHttpClient(timeout=None)
    with pytest.raises(ValueError, match=r"^Aster signer_address and private_key must be provided together\.$"):
        AsterHttpClient(signer_address=SIGNER)
    with pytest.raises(ValueError, match=r"^invalid Aster private key: Invalid character at position 0$") as info:
        AsterHttpClient(signer_address=SIGNER, private_key="z" * 64)
    assert "z" not in str(info.value)
    c = client(aster_sim)
    with pytest.raises(ValueError, match=r"^unsupported Aster market: perp$"):
        c.request_raw_json("GET", "perp", "/api/v3/time")
    with pytest.raises(ValueError, match=r"^unsupported HTTP method: FETCH$"):
        c.request_raw_json_async("FETCH", "spot", "/api/v3/time")
    with pytest.raises(ValueError, match=r"^unsupported Aster API path: /sapi/v1/x$"):
        c.request_raw_auto_json("GET", "/sapi/v1/x")
    with pytest.raises(TypeError):
        c.public_request_json("ping_spot", "not pairs")
    with pytest.raises(TypeError):
        c.request_raw_json("GET", "spot", "/api/v3/time", None, None)
    assert c.public_request_json("ping_spot", None)[2] == c.public_request_json("ping_spot", [])[2] == {}
    with pytest.raises(ValueError, match=r"^Aster auxiliary base URLs cannot be empty$"):
        c.set_auxiliary_base_urls("  ", aster_sim.rest_url)
    c.set_auxiliary_base_urls(aster_sim.rest_url + "/", aster_sim.rest_url)
    c.public_request_json("get_chain_withdraw_fee", [("chainId", "+56"), ("asset", "USDT")])
    assert aster_sim.requests[-1]["path"] == "/aster-chain/v3/withdraw/estimateFee"
    assert aster_sim.requests[-1]["params"] == [("chainId", "+56"), ("asset", "USDT")]
    prediction = client(aster_sim, prediction_base_url=aster_sim.rest_url + "/")
    prediction.private_request_json("get_prediction_account")
    assert aster_sim.requests[-1]["path"] == "/api/v3/account" and aster_sim.requests[-1]["signer_ok"]


def test_product_table_maps_symbols(aster_sim):
    from vorn import ProductTable

    c = client(aster_sim)
    c.set_product_table(ProductTable([]))
    with pytest.raises(ValueError):
        c.private_request_json("get_futures_order", [("product_symbol", "ETH-USDT-SWAP"), ("orderId", "1")])
