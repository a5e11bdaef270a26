import asyncio
import inspect
import json
import math
import os
import re
import time
from urllib.parse import parse_qsl

import pytest

from checks import expect_errors
from sim.base import Reply
from conftest import LIGHTER_ACCOUNT, LIGHTER_KEY_3, LIGHTER_KEY_4, LIGHTER_SUB_ACCOUNT, LIGHTER_SUB_KEY
from vorn._native import LighterCredentials, LighterHttpClient, ProductTable

MAINNET = "https://mainnet.zklighter.elliot.ai"
TESTNET = "https://api.testnet.lighter.xyz"


def client(sim, key=LIGHTER_KEY_3, key_index=3, account=LIGHTER_ACCOUNT, **kw):
    return LighterHttpClient(timeout=kw.pop("timeout", 5.0), base_url=sim.rest_url, account_index=account,
                             api_key_index=key_index, api_private_key=key, chain_id=304, **kw)


@pytest.mark.parametrize(
    "network, url, chain_id",
    [
        ("mainnet", "https://mainnet.zklighter.elliot.ai", 304),
        ("testnet", "https://api.testnet.lighter.xyz", 300),
        ("robinhood", "https://api.rh.lighter.xyz", 466324),
        ("robinhood_testnet", "https://api.rh-testnet.lighter.xyz", 300),
    ],
)
def test_default_rest_host_per_network(network, url, chain_id):
    c = LighterHttpClient(network=network)
    assert (c.base_url(), c.chain_id(), c.network()) == (url, chain_id, network)
    assert LighterHttpClient(base_url=url + "/").network() == network


def form_of(req):
    return dict(parse_qsl(req["body"], keep_blank_values=True))


def test_construction_and_its_refusals():
    assert str(inspect.signature(LighterHttpClient)) == (
        "(timeout=10.0, base_url=None, account_index=None, api_key_index=None, api_private_key=None, "
        "network='mainnet', chain_id=None, explorer_base_url=None)")
    c = LighterHttpClient()
    assert (c.network(), c.chain_id(), c.base_url()) == ("mainnet", 304, MAINNET)
    t = LighterHttpClient(base_url=TESTNET)
    assert (t.network(), t.chain_id()) == ("testnet", 300)
    u = LighterHttpClient(base_url="https://example.test")
    assert (u.network(), u.chain_id()) == (None, None)
    assert LighterHttpClient(network=" Robinhood-Testnet ").network() == "robinhood_testnet"
    cases = [
        (lambda: LighterHttpClient(chain_id=304), ValueError, "Lighter chain_id is only valid with a custom base_url."),
        (lambda: LighterHttpClient(network="moon", base_url=MAINNET), ValueError, "unsupported Lighter network: moon"),
        (lambda: LighterHttpClient(timeout=0), ValueError, "HTTP timeout must be a positive finite number."),
        (lambda: LighterHttpClient(timeout=-1), ValueError, "HTTP timeout must be a positive finite number."),
        (lambda: LighterHttpClient(timeout=math.nan), ValueError, "HTTP timeout must be a positive finite number."),
        (lambda: LighterHttpClient(base_url=TESTNET, chain_id=304), ValueError,
         "Lighter chain_id 304 does not match the selected endpoint (expected 300)."),
        (lambda: LighterHttpClient(api_key_index=255), ValueError, "Lighter api_key_index must be between 0 and 254"),
        (lambda: LighterHttpClient(api_private_key=LIGHTER_KEY_3, api_key_index=3), ValueError,
         "Lighter api_private_key requires account_index and api_key_index"),
        (lambda: LighterHttpClient(account_index=1, api_key_index=1, api_private_key="0x" + "1" * 79 + "z"), ValueError,
         "Lighter API private key must be hexadecimal: Invalid character at position 79"),
        (lambda: LighterHttpClient(explorer_base_url="ftp://x"), ValueError, "invalid explorer base URL"),
        (lambda: LighterHttpClient(network=None), TypeError, None),
        (lambda: LighterHttpClient(timeout=None), TypeError, None),
        (lambda: LighterHttpClient(account_index=-1), OverflowError, None),
    ]
    expect_errors(cases)


def test_credentials_class(monkeypatch):
    assert str(inspect.signature(LighterCredentials)) == "(account_index, api_key_index, api_private_key)"
    c = LighterCredentials(1, 254, "  secret  ")
    assert (c.account_index, c.api_key_index, c.api_private_key) == (1, 254, "  secret  ")
    assert repr(c) == str(c) == "LighterCredentials(account_index=1, api_key_index=254, api_private_key='[REDACTED]')"
    assert "secret" not in repr(c)
    with pytest.raises(AttributeError):
        c.account_index = 2
    for args, text in [((1, 255, "k"), "Lighter api_key_index must be between 0 and 254"),
                       ((281474976710655, 1, "k"), "Lighter account_index is outside the valid range"),
                       ((1, 1, "   "), "Lighter api_private_key cannot be empty")]:
        with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
            LighterCredentials(*args)
    with pytest.raises(TypeError):
        LighterCredentials(1, 1, b"key")

    for name in ("ACCOUNT_INDEX", "API_KEY_INDEX", "API_PRIVATE_KEY"):
        monkeypatch.delenv("LIGHTER_MAINNET_" + name, raising=False)
        monkeypatch.delenv("LIGHTER_ROBINHOOD_TESTNET_" + name, raising=False)
    with pytest.raises(ValueError, match="^missing Lighter credential environment variable: LIGHTER_MAINNET_ACCOUNT_INDEX$"):
        LighterCredentials.from_env()
    monkeypatch.setenv("LIGHTER_ROBINHOOD_TESTNET_ACCOUNT_INDEX", " 7 ")
    monkeypatch.setenv("LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX", "3")
    monkeypatch.setenv("LIGHTER_ROBINHOOD_TESTNET_API_PRIVATE_KEY", " k ")
    c = LighterCredentials.from_env("Robinhood-Testnet")
    assert (c.account_index, c.api_key_index, c.api_private_key) == (7, 3, " k ")
    monkeypatch.setenv("LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX", "-1")
    with pytest.raises(ValueError, match="^invalid Lighter environment variable LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX: "
                                         "invalid digit found in string$"):
        LighterCredentials.from_env("robinhood_testnet")
    os.environb[b"LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX"] = b"\xff"
    try:
        with pytest.raises(ValueError, match="is not valid Unicode$"):
            LighterCredentials.from_env("robinhood_testnet")
    finally:
        del os.environb[b"LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX"]
    with pytest.raises(ValueError, match="^unsupported Lighter network: moon$"):
        LighterCredentials.from_env("moon")
    with pytest.raises(TypeError):
        LighterCredentials.from_env(None)


def test_http_client_from_env(monkeypatch, lighter_sim):
    for name in ("ACCOUNT_INDEX", "API_KEY_INDEX", "API_PRIVATE_KEY"):
        monkeypatch.delenv("LIGHTER_TESTNET_" + name, raising=False)
    with pytest.raises(ValueError, match="^missing Lighter credential environment variable: LIGHTER_TESTNET_ACCOUNT_INDEX$"):
        LighterHttpClient.from_env(network="testnet")
    monkeypatch.setenv("LIGHTER_TESTNET_ACCOUNT_INDEX", str(LIGHTER_ACCOUNT))
    monkeypatch.setenv("LIGHTER_TESTNET_API_KEY_INDEX", "3")
    monkeypatch.setenv("LIGHTER_TESTNET_API_PRIVATE_KEY", LIGHTER_KEY_3)
    c = LighterHttpClient.from_env(network="testnet")
    assert (c.network(), c.chain_id(), c.base_url()) == ("testnet", 300, TESTNET)
    assert f":{LIGHTER_ACCOUNT}:3:" in c.create_auth_token()


async def test_named_requests_sync_and_async(lighter_sim):
    c = client(lighter_sim)
    status, headers, data = c.public_request_json("get_order_book_details")
    assert status == 200 and headers["content-type"] == "application/json"
    assert [m["market_id"] for m in data["order_book_details"]] == [0, 1]
    assert (await c.public_request_json_async("get_order_book_details"))[2] == data
    status, _, data = await c.private_request_json_async("get_account_limits")
    assert (status, data) == (200, {"code": 200, "path": "/api/v1/accountLimits"})
    req = lighter_sim.requests[-1]
    assert (req["path"], req["params"], req["auth_ok"]) == ("/api/v1/accountLimits", [("account_index", "5")], True)
    with pytest.raises(ValueError, match="^unsupported Lighter public method: nope$"):
        c.public_request_json("nope")
    with pytest.raises(TypeError):
        c.private_request_json("get_account_limits", "account_index")
    with pytest.raises(ValueError, match=r"^Lighter private requests require account_index\.$"):
        LighterHttpClient(base_url=lighter_sim.rest_url).private_request_json("get_account_limits")
    with pytest.raises(ValueError, match=r"^Lighter private requests require account_index\.$"):
        await LighterHttpClient(base_url=lighter_sim.rest_url).private_request_json_async("get_account_limits")


async def test_exchange_errors_raise_runtime_errors(lighter_sim):
    c = client(lighter_sim)
    lighter_sim.next_answers = [Reply.json(200, {"code": 21511, "message": "busy"})]
    with pytest.raises(RuntimeError) as info:
        c.public_request_json("get_exchange_stats")
    assert str(info.value) == "HTTP request failed with status 200: Lighter API Error: [21511] busy"
    # A token the exchange refuses (another account's key) is a 401 from the host.
    impostor = client(lighter_sim, key=LIGHTER_KEY_4)
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 401: "):
        await impostor.private_request_json_async("get_account_limits")
    assert lighter_sim.requests[-1]["auth_ok"] is False


async def test_orders_are_signed_with_a_fetched_nonce_and_accepted(lighter_sim):
    c = client(lighter_sim)
    params = [("market_index", "1"), ("client_order_index", "7"), ("base_amount", "100"), ("price", "3000"),
              ("is_ask", "1"), ("order_type", "0"), ("time_in_force", "1"), ("price_protection", "1")]
    status, _, data = c.private_request_json("create_order", params)
    assert status == 200 and len(data["tx_hash"]) == 80
    nonce_req, tx_req = lighter_sim.requests[-2:]
    assert nonce_req["params"] == [("account_index", "5"), ("api_key_index", "3")]
    form = form_of(tx_req)
    assert list(form) == ["tx_type", "tx_info", "price_protection"]
    assert (form["tx_type"], form["price_protection"], tx_req["txs"]) == ("14", "true", [200])
    info = json.loads(form["tx_info"])
    assert info["Nonce"] == 1 and info["AccountIndex"] == 5 and info["ApiKeyIndex"] == 3
    assert abs(info["ExpiredAt"] - (time.time() * 1000 + 590000)) < 5000
    # The next nonce follows the accepted transaction.
    await c.private_request_json_async("cancel_order", [("market_index", "1"), ("order_index", "9")])
    assert json.loads(form_of(lighter_sim.requests[-1])["tx_info"])["Nonce"] == 2
    # A transaction signed with a key the account does not hold is refused by the exchange.
    other = client(lighter_sim, key=LIGHTER_KEY_4)
    with pytest.raises(RuntimeError) as info:
        other.private_request_json("cancel_order", [("market_index", "1"), ("order_index", "9"), ("nonce", "5")])
    assert str(info.value) == 'HTTP request failed with status 400: {"code":21120,"message":"invalid signature"}'
    # A refused parameter sends nothing.
    count = len(lighter_sim.requests)
    with pytest.raises(ValueError, match="^unsupported Lighter parameter: price_protection$"):
        c.private_request_json("withdraw_l2", [("asset_index", "1"), ("route_type", "0"), ("amount", "1"),
                                               ("price_protection", "true")])
    assert len(lighter_sim.requests) == count


async def test_every_transaction_type_is_accepted_by_the_exchange(lighter_sim):
    c = client(lighter_sim)
    sig = "0x" + "ab" * 64 + "1b"
    grouped = json.dumps([
        {"market_index": 1, "client_order_index": 1, "base_amount": 10, "price": 100, "is_ask": False,
         "order_type": 0, "time_in_force": 1},
        {"market_index": 1, "client_order_index": 2, "base_amount": 0, "price": 90, "is_ask": True,
         "order_type": 2, "time_in_force": 0, "reduce_only": True, "trigger_price": 95},
    ])
    operations = [
        ("create_order", [("market_index", "1"), ("client_order_index", "1"), ("base_amount", "1"), ("price", "1"),
                          ("is_ask", "false"), ("order_type", "1"), ("time_in_force", "0")]),
        ("cancel_order", [("market_index", "1"), ("order_index", "1")]),
        ("cancel_all_orders", [("time_in_force", "0"), ("timestamp_ms", "0"), ("cancel_all_market_index", "3")]),
        ("modify_order", [("market_index", "1"), ("order_index", "1"), ("base_amount", "0"), ("price", "2")]),
        ("update_leverage", [("market_index", "1"), ("fraction", "500"), ("margin_mode", "1")]),
        ("update_margin", [("market_index", "1"), ("usdc_amount", "-5"), ("direction", "0")]),
        ("transfer_l2_account", [("to_account_index", "9"), ("asset_index", "3"), ("from_route_type", "0"),
                                 ("to_route_type", "1"), ("amount", "4294967297"), ("memo_hex", "ab" * 32)]),
        ("withdraw_l2", [("asset_index", "3"), ("route_type", "1"), ("amount", "4294967296")]),
        ("approve_integrator", [("integrator_account_index", "12"), ("max_perps_taker_fee", "1"),
                                ("max_perps_maker_fee", "2"), ("max_spot_taker_fee", "3"), ("max_spot_maker_fee", "4"),
                                ("approval_expiry", "1800000000000"), ("l1_signature", sig), ("nonce", "50")]),
        ("update_account_config", [("account_trading_mode", "1")]),
        ("update_account_asset_config", [("asset_index", "62"), ("asset_margin_mode", "1")]),
        ("create_sub_account", []),
        ("change_api_key_signed", [("new_pubkey", "00" * 40), ("l1_signature", sig), ("nonce", "60")]),
        ("create_grouped_orders", [("grouping_type", "1"), ("orders", grouped)]),
        ("create_public_pool", [("operator_fee", "100"), ("initial_total_shares", "1000"),
                                ("min_operator_share_rate", "50")]),
        ("update_public_pool", [("public_pool_index", "9"), ("status", "1"), ("operator_fee", "1"),
                                ("min_operator_share_rate", "1")]),
        ("mint_shares", [("public_pool_index", str(2 ** 47)), ("share_amount", "10")]),
        ("burn_shares", [("public_pool_index", str(2 ** 47)), ("share_amount", "10")]),
        ("stake_assets", [("staking_pool_index", str(2 ** 47)), ("share_amount", "10")]),
        ("unstake_assets", [("staking_pool_index", str(2 ** 47)), ("share_amount", "10")]),
    ]
    for name, params in operations:
        status, _, data = await c.private_request_json_async(name, params)
        assert status == 200 and lighter_sim.requests[-1]["txs"] == [200], name
    types = [int(form_of(r)["tx_type"]) for r in lighter_sim.requests if r["path"] == "/api/v1/sendTx"]
    assert types == [14, 15, 16, 17, 20, 29, 12, 13, 45, 41, 42, 9, 8, 28, 10, 11, 18, 19, 35, 36]


async def test_signing_without_sending(lighter_sim):
    c = client(lighter_sim)
    count = len(lighter_sim.requests)
    result = c.sign_request("sign_cancel_order", [("market_index", "0"), ("order_index", "1"), ("nonce", "1")])
    assert len(lighter_sim.requests) == count
    tx_type, tx_info, tx_hash, none = result
    assert (tx_type, none) == (15, None) and re.fullmatch("[0-9a-f]{80}", tx_hash)
    assert list(json.loads(tx_info)) == ["AccountIndex", "ApiKeyIndex", "MarketIndex", "Index", "ExpiredAt", "Nonce", "Sig",
                                         "L2TxAttributes"]
    tx_type, tx_info, _, _ = await c.sign_request_async("sign_create_sub_account")
    assert tx_type == 9 and len(lighter_sim.requests) == count + 1
    # What was signed here is accepted when sent later, over REST.
    status, _, data = c.private_request_json("send_tx", [("tx_type", str(tx_type)), ("tx_info", tx_info),
                                                         ("price_protection", "True")])
    assert form_of(lighter_sim.requests[-1])["price_protection"] == "True" and lighter_sim.requests[-1]["txs"] == [200]
    a = c.sign_request("sign_cancel_order", [("market_index", "0"), ("order_index", "1"), ("nonce", "7")])
    b = c.sign_request("sign_cancel_order", [("market_index", "0"), ("order_index", "2"), ("nonce", "8")])
    c.private_request_json("send_tx_batch", [("tx_types", json.dumps([a[0], b[0]])), ("tx_infos", json.dumps([a[1], b[1]]))])
    assert lighter_sim.requests[-1]["txs"] == [200, 200]
    for call in (lambda: c.sign_request("create_order"), lambda: c.sign_request("sign_create_order ")):
        with pytest.raises(ValueError, match="^unsupported Lighter sign method: "):
            call()
    with pytest.raises(ValueError, match="^unsupported Lighter parameter: price_protection$"):
        await c.sign_request_async("sign_withdraw_l2", [("price_protection", "1")])
    with pytest.raises(ValueError, match="^missing required parameter: nonce$"):
        c.sign_request("sign_approve_integrator", [
            ("integrator_account_index", "1"), ("max_perps_taker_fee", "0"), ("max_perps_maker_fee", "0"),
            ("max_spot_taker_fee", "0"), ("max_spot_maker_fee", "0"), ("approval_expiry", "0"),
            ("l1_signature", "ab" * 64 + "00")])


async def test_tokens_and_key_check(lighter_sim):
    c = client(lighter_sim)
    token = c.create_auth_token(deadline=28800, api_key_index=3)
    assert lighter_sim.token_ok(token, LIGHTER_ACCOUNT)
    expiry = int(token.split(":")[0])
    assert abs(expiry - (time.time() + 28800)) < 5
    assert lighter_sim.token_ok(await c.create_auth_token_async(), LIGHTER_ACCOUNT)
    with pytest.raises(ValueError, match="^Lighter auth deadline must be between 1 and 28800 seconds$"):
        c.create_auth_token(deadline=0)
    with pytest.raises(ValueError, match=r"^Lighter private requests require account_index\.$"):
        LighterHttpClient().create_auth_token()
    with pytest.raises(ValueError, match=r"^Lighter API key index 4 is not configured\.$"):
        await c.create_auth_token_async(api_key_index=4)
    assert c.check_client() is None
    assert await client(lighter_sim, key=LIGHTER_KEY_4, key_index=4).check_client_async() is None
    assert c.check_client() is None
    wrong = client(lighter_sim, key=LIGHTER_KEY_4)
    assert wrong.check_client() == "private key does not match the one on Lighter on api key 3"
    awaitable = LighterHttpClient(base_url=lighter_sim.rest_url).check_client_async()
    with pytest.raises(ValueError, match=r"^Lighter private requests require account_index\.$"):
        await awaitable


def test_raw_requests(lighter_sim):
    c = client(lighter_sim)
    assert str(inspect.signature(c.request_raw_json)) == (
        "(method, path, params=None, body=None, signed=False, headers=None, content_type='json')")
    status, headers, data = c.request_raw_json("POST", "/api/v1/anything", [("q", "a b")], [("x", "1 2")],
                                               headers={"X-Extra": "y"})
    req = lighter_sim.requests[-1]
    assert (req["target"], req["body"], req["headers"]["content-type"], req["headers"]["x-extra"]) == (
        "/api/v1/anything?q=a+b", "x=1+2", "application/x-www-form-urlencoded", "y")
    c.request_raw_json("GET", "/api/v1/anything", content_type="FORM")
    assert lighter_sim.requests[-1]["headers"]["content-type"] == "application/x-www-form-urlencoded"
    c.request_raw_json("get", "/api/v1/anything")
    assert lighter_sim.requests[-1]["headers"]["content-type"] == "application/json"
    status, _, data = c.request_raw_json("GET", "/status/500")
    assert (status, data) == (500, {"status": 500})
    assert c.request_raw_json("GET", "/x/empty")[2] is None
    count = len(lighter_sim.requests)
    for call, text in [(lambda: c.request_raw_json("GET", "/", content_type="xml"), "unsupported Lighter content type: xml"),
                       (lambda: c.request_raw_json("GET", "/", signed=True),
                        "Signed raw Lighter requests are not implemented; use private_request methods."),
                       (lambda: c.request_raw_json("PUT", "/"), "unsupported Lighter HTTP method: PUT"),
                       (lambda: c.request_raw_json("BREW", "/"), "unsupported HTTP method: BREW")]:
        with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
            call()
    assert len(lighter_sim.requests) == count


async def test_raw_request_async(lighter_sim):
    c = client(lighter_sim)
    with pytest.raises(ValueError, match="^unsupported Lighter content type: xml$"):
        c.request_raw_json_async("GET", "/", content_type="xml")
    status, _, data = await c.request_raw_json_async("GET", "/status/418")
    assert (status, data) == (418, {"status": 418})


async def test_product_table_maps_symbols_and_running_calls_keep_their_copy(lighter_sim):
    c = client(lighter_sim)
    table = ProductTable([{"exchange": "lighter", "exchange_symbol": "1", "product_symbol": "BTC-USD-PERP",
                           "product_type": "perp", "exchange_type": "perp"},
                          {"exchange": "lighter", "exchange_symbol": "2048", "product_symbol": "ETH-USDC-SPOT",
                           "product_type": "spot", "exchange_type": "spot"}])
    with pytest.raises(ValueError, match=r"^Lighter product_symbol requires a product table\.$"):
        c.public_request_json("get_order_books", [("product_symbol", "BTC-USD-PERP")])
    before = c.public_request_json_async("get_order_books", [("product_symbol", "7")])
    c.set_product_table(table)
    await before
    assert lighter_sim.requests[-1]["params"] == [("market_id", "7")]
    c.public_request_json("get_order_books", [("product_symbol", "BTC-USD-PERP")])
    assert lighter_sim.requests[-1]["params"] == [("market_id", "1")]
    with pytest.raises(ValueError, match="^Lighter leverage and margin updates require a perpetual market$"):
        c.sign_request("sign_update_leverage", [("product_symbol", "ETH-USDC-SPOT"), ("fraction", "1"),
                                                ("margin_mode", "0"), ("nonce", "1")])
    with pytest.raises(ValueError, match="^Lighter spot orders cannot be reduce-only$"):
        c.sign_request("sign_create_order", [("product_symbol", "ETH-USDC-SPOT"), ("client_order_index", "0"),
                                             ("base_amount", "1"), ("price", "1"), ("is_ask", "0"), ("order_type", "1"),
                                             ("time_in_force", "0"), ("reduce_only", "1"), ("nonce", "1")])


def test_sub_account_rules(lighter_sim):
    sub = client(lighter_sim, key=LIGHTER_SUB_KEY, key_index=0, account=LIGHTER_SUB_ACCOUNT)
    with pytest.raises(ValueError, match="^Lighter subaccounts must be created by a master account$"):
        sub.private_request_json("create_sub_account")
    status, _, _ = sub.private_request_json("stake_assets", [("staking_pool_index", str(2 ** 47)), ("share_amount", "1")])
    assert status == 200 and lighter_sim.requests[-1]["txs"] == [200]
