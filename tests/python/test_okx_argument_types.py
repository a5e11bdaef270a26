# Wrong argument types fail before anything is sent, with a TypeError (or
# OverflowError for an int out of range) naming the argument.
import pytest

from checks import expect_error
from vorn._native import OkxHttpClient, OkxPrivateWebSocketClient, OkxPublicWebSocketClient

UNUSED_URL = "http://127.0.0.1:9"


def http():
    return OkxHttpClient(timeout=1.0, base_url=UNUSED_URL)


def private():
    return OkxPrivateWebSocketClient("k", "s", "p", timeout=1.0, base_url="ws://127.0.0.1:9")


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda: OkxHttpClient(passphrase=b"p"), TypeError, "argument 'passphrase': expected str, got bytes"),
        (lambda: OkxHttpClient(base_url=1), TypeError, "argument 'base_url': expected str, got int"),
        (lambda: http().request_raw_json("GET", "/x", signed=None), TypeError,
         "argument 'signed': expected bool, got NoneType"),
        (lambda: http().request_raw_json_async("GET", "/x", signed=1), TypeError,
         "argument 'signed': expected bool, got int"),
        (lambda: http().get_sbe_orderbook("7"), TypeError, "argument 'inst_id_code': expected int, got str"),
        (lambda: http().get_sbe_orderbook(2**64), OverflowError, None),
        (lambda: OkxPublicWebSocketClient(base_url=b"ws://x"), TypeError, "argument 'base_url': expected str, got bytes"),
        (lambda: OkxPublicWebSocketClient().subscribe_channel("tickers", inst_family=3), TypeError,
         "argument 'inst_family': expected str, got int"),
        (lambda: private().subscribe_channel("account", ccy=1.5), TypeError, "argument 'ccy': expected str, got float"),
        (lambda: private().send_operation("1", "order", "[]", exp_time="1"), TypeError,
         "argument 'exp_time': expected int, got str"),
        (lambda: private().send_operation("1", "order", "[]", exp_time=2**64), OverflowError, None),
        (lambda: private().send_operation("1", "order", "[]", all_symbols=0), TypeError,
         "argument 'all_symbols': expected bool, got int"),
    ],
)
def test_wrong_argument_types_name_the_argument(call, exc, text):
    expect_error(call, exc, text)
