import asyncio
import functools
import gc
import inspect
import json
import os
import subprocess
import sys
import threading
import time

import pytest

from checks import cancel_and_wait
from vorn import _native as native
from vorn._native import HttpClient

from sim.http_server import LocalHttpServer


def test_round_trip_with_query_headers_and_body(server):
    client = HttpClient()
    status, headers, body = client.request(
        "post", server.url + "///", "//echo/x",
        query=[("a", "1 2"), ("a", "~*-._"), ("c", "é&=#")],
        headers={"X-Test": "yes", "X-Utf8": "café"},
        body=b"\x00raw",
    )
    assert status == 200
    assert headers["content-type"] == "application/json"
    data = json.loads(body)
    assert data["method"] == "POST"
    assert data["path"] == "/echo/x"
    # WHATWG form encoding: space as "+", "~" escaped, "*-._" kept.
    assert data["query"] == "a=1+2&a=%7E*-._&c=%C3%A9%26%3D%23"
    assert data["headers"]["x-test"] == "yes"
    assert data["headers"]["x-utf8"].encode("latin-1") == "café".encode()
    assert "content-type" not in data["headers"]  # raw bodies get none
    assert data["body"] == "\x00raw"
    assert data["headers"]["accept"] == "*/*"
    assert "user-agent" not in data["headers"]


def test_empty_query_adds_no_question_mark_and_existing_query_is_extended(server):
    client = HttpClient()
    client.request("GET", server.url, "/echo", query=[])
    client.request("GET", server.url, "/echo?x=1", query=[("y", "2")])
    assert server.requests[0]["target"] == "/echo"
    assert server.requests[1]["target"] == "/echo?x=1&y=2"


def test_caller_content_type_is_kept(server):
    client = HttpClient()
    _, _, body = client.request("PUT", server.url, "/echo", headers={"Content-Type": "text/plain"}, body=b"hi")
    assert json.loads(body)["headers"]["content-type"] == "text/plain"


def test_requests_on_one_client_carry_only_their_own_settings(server):
    # One client runs its requests one after another on the same transfer
    # handle: nothing of a request may reach the next one.
    client = HttpClient()
    steps = [
        ("PUT", {"X-One": "1"}, b"first"),
        ("GET", {}, None),
        ("POST", {"Content-Type": "text/plain"}, b"x"),
        ("DELETE", {}, None),
        ("POST", {}, None),
        ("GET", {}, None),
    ]
    for method, headers, body in steps:
        kwargs = {"headers": headers}
        if body is not None:
            kwargs["body"] = body
        client.request(method, server.url, "/echo", **kwargs)
    assert len(server.requests) == len(steps)
    for (method, headers, body), seen in zip(steps, server.requests):
        sent = dict(seen["headers"])
        assert seen["method"] == method
        assert seen["body"] == (body or b"").decode()
        assert ("x-one" in sent) == ("X-One" in headers)
        assert sent.get("content-type") == headers.get("Content-Type")
        assert ("content-length" in sent) == (method in ("PUT", "POST"))


@pytest.mark.parametrize(
    "headers, message",
    [
        ({"Bad Name": "v"}, 'invalid header name "Bad Name": '),
        ({"X-Line": "a\nb"}, 'invalid header value for "X-Line": '),
        ({"X-Del": "a\x7f"}, 'invalid header value for "X-Del": '),
    ],
)
def test_header_errors_before_sending(server, headers, message):
    client = HttpClient()
    with pytest.raises(ValueError) as err:
        client.request("GET", server.url, "/echo", headers=headers)
    assert str(err.value).startswith(message)
    assert "a\nb" not in str(err.value)  # values are never echoed
    assert server.requests == []


def test_response_headers_folded(server):
    status, headers, _ = HttpClient().request("GET", server.url, "/dup-headers")
    assert status == 200
    assert headers["x-dup"] == "second"
    assert headers["x-bin"] == ""
    assert list(headers) == sorted(headers)


def test_error_statuses_are_returned(server):
    client = HttpClient()
    assert client.request_json("GET", server.url, "/status/500")[0:3:2] == (500, {"status": 500})
    assert client.request_json("GET", server.url, "/nope") == (404, client.request_json("GET", server.url, "/nope")[1], {"error": "not found"})


@pytest.mark.parametrize("encoding", ["gzip", "deflate", "br"])
def test_compressed_bodies_are_decoded(server, encoding):
    status, _, data = HttpClient().request_json("GET", server.url, f"/encoded/{encoding}")
    assert status == 200 and data["encoding"] == encoding and len(data["pad"]) == 1000


def test_stalled_body_times_out(server):
    server.stall_seconds = 3
    client = HttpClient(timeout=0.5)
    with pytest.raises(RuntimeError) as err:
        client.request("GET", server.url, "/stall?secret=abc")
    text = str(err.value)
    assert text.startswith("request transport failed: ")
    assert "secret" not in text and "/stall" in text


def test_redirects_followed_up_to_ten(server):
    client = HttpClient()
    status, _, data = client.request_json("GET", server.url, "/redirect/10")
    assert status == 200 and data["path"] == "/echo"
    with pytest.raises(RuntimeError, match="request transport failed: .*too many redirects"):
        client.request_json("GET", server.url, "/redirect/11")


def test_cross_origin_redirect_drops_credentials(server):
    from sim.http_server import LocalHttpServer

    other = LocalHttpServer().start()
    try:
        client = HttpClient()
        status, _, data = client.request_json(
            "GET", server.url, f"/to/{other.port}/echo",
            headers={"X-MBX-APIKEY": "k", "OK-ACCESS-PASSPHRASE": "p", "Authorization": "Bearer t", "Accept": "application/json"},
        )
        assert status == 200
        sent = data["headers"]
        assert "x-mbx-apikey" not in sent and "ok-access-passphrase" not in sent and "authorization" not in sent
        assert sent["accept"] == "application/json"
        # The same origin keeps them.
        _, _, same = client.request_json("GET", server.url, "/redirect/1", headers={"X-MBX-APIKEY": "k"})
        assert same["headers"]["x-mbx-apikey"] == "k"
    finally:
        other.stop()


@pytest.mark.parametrize(
    "body, expected",
    [
        (b'{"b": 1, "a": 2}', {"b": 1, "a": 2}),
        (b"9223372036854775807", 9223372036854775807),
        (b"18446744073709551615", 18446744073709551615),
        (b"18446744073709551616", 18446744073709551616.0),
        (b"1e400", "1e400"),
        (b"1.50", 1.5),
        (b"[1, 1.0, 1e2, -0, true, null, \"\\u00e9\"]", [1, 1.0, 100.0, 0, True, None, "é"]),
        (b"123456789012345678901234567890", 1.2345678901234568e29),
        # Either side of the 18 digits that are read without an overflow check.
        (b"[999999999999999999, -999999999999999999, 1000000000000000000, -9223372036854775808, 0.5e1]",
         [999999999999999999, -999999999999999999, 1000000000000000000, -9223372036854775808, 5.0]),
        # Numbers only the streaming reader takes, inside containers the fast reader had begun.
        (b'{"a": [1, {"b": 18446744073709551616}], "c": [1e400, -1e-400]}',
         {"a": [1, {"b": 18446744073709551616.0}], "c": ["1e400", -0.0]}),
        (b'{"k": 1, "k": 2, "j": [-0.0, "\\ud83d\\ude00", 5e-324]}', {"k": 2, "j": [-0.0, "\U0001f600", 5e-324]}),
        # The deepest nesting either reader accepts.
        (b"[" * 128 + b"]" * 128, functools.reduce(lambda inner, _: [inner], range(127), [])),
    ],
)
def test_json_conversion(body, expected):
    from sim.http_server import LocalHttpServer

    srv = _json_server(body)
    try:
        _, _, data = HttpClient().request_json("GET", srv.url, "/big")
    finally:
        srv.stop()
    assert data == expected and type(data) is type(expected)
    if isinstance(expected, dict):
        assert list(data) == list(expected)


@pytest.mark.parametrize(
    "body, message",
    [
        (b'{"a": 1} x', "trailing characters after the JSON value at byte 9"),
        (b"[01]", "invalid number: 01 at byte 1"),
        (b'["\\ud800"]', "Problem while parsing a string at byte 9"),
        (b"[" * 129 + b"]" * 129, "recursion limit exceeded at byte 128"),
    ],
)
def test_json_refusals(body, message):
    srv = _json_server(body)
    try:
        with pytest.raises(RuntimeError) as err:
            HttpClient().request_json("GET", srv.url, "/big")
    finally:
        srv.stop()
    assert str(err.value) == message


def _json_server(body):
    from sim.http_server import LocalHttpServer

    srv = LocalHttpServer()
    srv.big_body = body
    return srv.start()


def test_json_empty_blank_and_malformed(server):
    client = HttpClient()
    assert client.request_json("GET", server.url, "/empty")[2] is None
    with pytest.raises(RuntimeError):
        client.request_json("GET", server.url, "/blank")
    with pytest.raises(RuntimeError) as err:
        client.request_json("GET", server.url, "/notjson")
    assert not str(err.value).startswith("failed to decode")
    # Nesting too deep to walk is refused, not followed into a crash.
    with pytest.raises(RuntimeError, match="recursion limit exceeded"):
        client.request_json("GET", server.url, "/deep")


def test_proxy_from_environment_and_cgi_rule(server):
    from sim.http_server import ForwardProxy

    proxy = ForwardProxy()
    env = dict(os.environ, HTTP_PROXY=proxy.url, NO_PROXY="")
    code = (
        "from vorn._native import HttpClient\n"
        f"print(HttpClient().request_json('GET', '{server.url}', '/echo')[2].get('via', 'direct'))\n"
    )
    try:
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
        assert out.stdout.strip() == "proxy", out.stderr
        assert proxy.targets == [server.url + "/echo"]
        env["REQUEST_METHOD"] = "GET"
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
        assert out.stdout.strip() == "direct", out.stderr
    finally:
        proxy.stop()


@pytest.mark.parametrize(
    "args, exc, message",
    [
        (("HEAD", "http://127.0.0.1:1", "/"), ValueError, "unsupported HTTP method: HEAD"),
        ((" GET", "http://127.0.0.1:1", "/"), ValueError, "unsupported HTTP method:  GET"),
        (("GET", "127.0.0.1:1", "/"), ValueError, "invalid request URL: "),
    ],
)
def test_bad_requests(args, exc, message):
    with pytest.raises(exc) as err:
        HttpClient().request(*args)
    assert str(err.value).startswith(message)


@pytest.mark.parametrize(
    "kwargs",
    [{"query": "a=1"}, {"body": "text"}, {"headers": [("a", "b")]}, {"query": [("a", 1)]}],
)
def test_argument_types(kwargs):
    with pytest.raises(TypeError):
        HttpClient().request("GET", "http://127.0.0.1:1", "/", **kwargs)


@pytest.mark.parametrize("method", ["request", "request_json", "request_async", "request_json_async"])
def test_argument_list_errors_name_the_method(method):
    call = getattr(HttpClient(), method)
    with pytest.raises(TypeError, match=rf"^{method}\(\) missing required argument 'path' \(pos 3\)$"):
        call("GET", "http://127.0.0.1:1")
    with pytest.raises(TypeError, match=rf"^{method}\(\) got an unexpected keyword argument 'params'$"):
        call("GET", "http://127.0.0.1:1", "/", params=[])


@pytest.mark.parametrize("timeout", [0, -1.0, float("nan"), float("inf")])
def test_bad_timeouts(timeout):
    with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
        HttpClient(timeout=timeout)


def test_timeout_types():
    HttpClient(5)
    HttpClient(timeout=0.001)
    with pytest.raises(TypeError):
        HttpClient(timeout=None)


def test_transport_failure_is_runtime_error():
    from sim.http_server import free_port

    with pytest.raises(RuntimeError, match="^request transport failed: "):
        HttpClient(timeout=2).request("GET", f"http://127.0.0.1:{free_port()}", "/x?token=1")


async def test_async_round_trip(server):
    client = HttpClient()
    status, headers, data = await client.request_json_async("GET", server.url, "/echo", query=[("q", "1")])
    assert status == 200 and data["query"] == "q=1"
    status, _, body = await client.request_async("DELETE", server.url, "/echo")
    assert json.loads(body)["method"] == "DELETE"


async def test_async_errors():
    client = HttpClient()
    with pytest.raises(ValueError):
        client.request_async("HEAD", "http://x", "/")  # raised by the call itself
    awaitable = client.request_async("GET", "no-scheme", "/")
    with pytest.raises(ValueError, match="invalid request URL"):
        await awaitable


def test_async_without_loop_raises():
    with pytest.raises(RuntimeError):
        HttpClient().request_async("GET", "http://127.0.0.1:1", "/")


async def test_cancel_aborts_request(server):
    server.stall_seconds = 5
    client = HttpClient()
    task = asyncio.ensure_future(client.request_async("GET", server.url, "/hold"))
    await asyncio.sleep(0.3)
    await cancel_and_wait(task)
    assert await asyncio.to_thread(server.client_closed.wait, 3)
    # The client and process stay healthy.
    status, _, _ = await client.request_json_async("GET", server.url, "/echo")
    assert status == 200


async def test_many_concurrent_async_requests(server):
    client = HttpClient(timeout=60)  # the Python server is slow to take 1,000 connections on a busy machine
    results = await asyncio.gather(*(client.request_json_async("GET", server.url, f"/echo/{i}") for i in range(1000)))
    assert sorted(r[2]["path"] for r in results) == sorted(f"/echo/{i}" for i in range(1000))


async def test_bursts_reuse_the_connections_of_the_first(server):
    # After a burst drains, its connections stay pooled for the next one.
    client = HttpClient(timeout=60)
    width, before = 40, server.opened
    for _ in range(2):
        results = await asyncio.gather(*(client.request_async("GET", server.url, "/echo") for _ in range(width)))
        assert [r[0] for r in results] == [200] * width
    assert server.opened - before <= width


def _watched_descriptors():
    """The descriptors registered in this process's epoll sets."""
    watched = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") != "anon_inode:[eventpoll]":
                continue
            with open(f"/proc/self/fdinfo/{fd}") as info:
                watched.update(int(line.split()[1]) for line in info if line.startswith("tfd:"))
        except OSError:
            pass
    return watched


def _sockets_to(port):
    """This process's descriptors of TCP connections to 127.0.0.1:port."""
    import socket

    found = set()
    for fd in map(int, os.listdir("/proc/self/fd")):
        try:
            if not os.readlink(f"/proc/self/fd/{fd}").startswith("socket:"):
                continue
            with socket.socket(fileno=os.dup(fd)) as s:
                if s.family == socket.AF_INET and s.getpeername() == ("127.0.0.1", port):
                    found.add(fd)
        except OSError:
            pass
    return found


@pytest.fixture
def own_server():
    """A server only the test's own client talks to."""
    server = LocalHttpServer().start()
    yield server
    server.stop()


def test_a_kept_connection_stays_watched_between_requests(own_server):
    # Sequential requests share one connection, which stays registered with
    # the event loop between them rather than being taken out and put back
    # for every request.
    client = HttpClient()
    for i in range(20):
        assert client.request_json("GET", own_server.url, f"/echo/{i}")[2]["path"] == f"/echo/{i}"
        (fd,) = _sockets_to(own_server.port)
        assert fd in _watched_descriptors()
    assert own_server.opened == 1


@pytest.mark.parametrize("awaitable", [False, True])
def test_connections_the_server_drops_are_replaced(own_server, awaitable):
    # The server closes every other connection while it is idle: the client
    # notices, forgets the closed socket (whose number the next connection
    # may get) and carries on.
    client = HttpClient()

    async def one(path):
        return await client.request_async("GET", own_server.url, path)

    def send(path):
        return asyncio.run(one(path)) if awaitable else client.request("GET", own_server.url, path)

    for i in range(30):
        path = "/drop" if i % 2 else f"/echo/{i}"
        status, _, body = send(path)
        assert status == 200
        assert json.loads(body) == {"dropped": True} if i % 2 else json.loads(body)["path"] == path
    assert _sockets_to(own_server.port) <= _watched_descriptors()


class _NoReaderLoop(asyncio.SelectorEventLoop):
    """A loop that cannot watch descriptors, as some loops cannot."""

    def add_reader(self, fd, callback, *args):
        raise NotImplementedError


def test_async_on_a_loop_without_add_reader(server):
    async def main():
        client = HttpClient()
        results = await asyncio.gather(*(client.request_json_async("GET", server.url, f"/echo/{i}") for i in range(50)))
        assert sorted(r[2]["path"] for r in results) == sorted(f"/echo/{i}" for i in range(50))
        with pytest.raises(ValueError, match="invalid request URL"):
            await client.request_async("GET", "no-scheme", "/")

    loop = _NoReaderLoop()
    try:
        loop.run_until_complete(main())
    finally:
        loop.close()


def test_loops_come_and_go_without_leaking_descriptors(server):
    client = HttpClient()

    async def one(pending):
        status, _, _ = await client.request_json_async("GET", server.url, "/echo")
        assert status == 200
        if pending:
            # Left running: asyncio.run cancels it and closes the loop while
            # the request is still out.
            server.stall_seconds = 0.5
            asyncio.ensure_future(client.request_async("GET", server.url, "/hold"))
            await asyncio.sleep(0.05)

    def event_fds():
        gc.collect()
        count = 0
        for fd in os.listdir("/proc/self/fd"):
            try:
                count += os.readlink(f"/proc/self/fd/{fd}") == "anon_inode:[eventfd]"
            except OSError:
                pass
        return count

    asyncio.run(one(False))
    before = event_fds()
    for i in range(30):
        asyncio.run(one(i % 3 == 0))
    server.stall_seconds = 5.0
    time.sleep(0.6)  # the last request left out finishes
    assert event_fds() - before <= 1
    assert client.request_json("GET", server.url, "/echo")[0] == 200


def test_threads_share_one_client(server):
    client = HttpClient()
    errors, paths = [], []

    def worker(i):
        try:
            for j in range(5):
                paths.append(client.request_json("GET", server.url, f"/echo/{i}-{j}")[2]["path"])
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(32)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == [] and len(paths) == 160


def test_module_surface():
    names = native.__all__
    # Start-up order: classes first, in their steps' order, then the functions.
    classes = [n for n in names if isinstance(getattr(native, n), type)]
    assert names[: len(classes)] == classes
    assert classes.index("HttpClient") < classes.index("ProductColumn") < classes.index("ProductTable")
    assert len(names) == len(set(names))
    assert set(native.__all__) == {n for n in dir(native) if not n.startswith("_")}
    assert HttpClient.__text_signature__ == "(timeout=10.0)"
    assert str(inspect.signature(HttpClient)) == "(timeout=10.0)"
    assert str(inspect.signature(HttpClient.request)) == "(self, /, method, base_url, path, query=None, headers=None, body=None)"
    assert HttpClient.request_json_async.__text_signature__.startswith("($self, method")


def test_reimport_returns_same_module():
    import importlib

    first = sys.modules["vorn._native"]
    del sys.modules["vorn._native"]
    again = importlib.import_module("vorn._native")
    assert again is first


def _local_ca_and_server_cert(tmp_path):
    """A CA and a certificate it issued for 127.0.0.1, as PEM files."""
    import datetime
    import ipaddress

    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "vorn test CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name).public_key(ca_key.public_key())
          .serial_number(1).not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=1))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key()).serial_number(2)
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                           critical=False)
            .sign(ca_key, hashes.SHA256()))
    ca_file, cert_file, key_file = tmp_path / "ca.pem", tmp_path / "cert.pem", tmp_path / "key.pem"
    ca_file.write_bytes(ca.public_bytes(serialization.Encoding.PEM))
    cert_file.write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    key_file.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return ca_file, cert_file, key_file


def test_https_trusts_only_the_built_in_roots(tmp_path, monkeypatch):
    import ssl
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    ca_file, cert_file, key_file = _local_ca_and_server_cert(tmp_path)

    class Ok(BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"{}")

        def log_message(self, *args):
            pass

    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Ok)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    url = f"https://127.0.0.1:{httpd.server_address[1]}"
    try:
        # The server's certificate is good: Python itself accepts it with the CA.
        import urllib.request

        with urllib.request.urlopen(url + "/", context=ssl.create_default_context(cafile=str(ca_file))) as r:
            assert r.status == 200
        # The environment's CA settings are not among the module's roots.
        monkeypatch.setenv("SSL_CERT_FILE", str(ca_file))
        monkeypatch.setenv("SSL_CERT_DIR", str(tmp_path))
        monkeypatch.setenv("CURL_CA_BUNDLE", str(ca_file))
        for client in (HttpClient(timeout=5), HttpClient(timeout=5)):
            with pytest.raises(RuntimeError, match="^request transport failed: .*certificate"):
                client.request("GET", url, "/")
    finally:
        httpd.shutdown()
        httpd.server_close()


@pytest.mark.parametrize("path", ["/bomb/gzip", "/bomb/br", "/endless"])
@pytest.mark.parametrize("awaitable", [False, True])
def test_response_body_is_bounded_after_decoding(server, path, awaitable):
    client = HttpClient(timeout=60)
    with pytest.raises(RuntimeError) as err:
        if awaitable:

            async def fetch():
                return await client.request_async("GET", server.url, path)

            asyncio.run(fetch())
        else:
            client.request("GET", server.url, path)
    assert str(err.value) == (
        f"request transport failed: error sending request for url ({server.url}{path}): "
        "response body larger than 256 MiB"
    )
    assert client.request_json("GET", server.url, "/echo")[0] == 200


@pytest.mark.parametrize("name", ["Content-Length", "transfer-encoding", "HOST", "Connection", "Upgrade"])
def test_framing_headers_are_refused(server, name):
    client = HttpClient()
    smuggled = b"GET /echo/smuggled HTTP/1.1\r\nHost: x\r\n\r\n"
    with pytest.raises(ValueError) as err:
        client.request("POST", server.url, "/echo", headers={name: "0"}, body=smuggled)
    assert str(err.value) == f'invalid header name "{name}": this header is set from the request itself'
    # The pooled connection answers the next caller with its own response.
    assert json.loads(client.request("GET", server.url, "/echo/next")[2])["path"] == "/echo/next"
    assert [r["path"] for r in server.requests] == ["/echo/next"]


@pytest.mark.parametrize("path", ["/api/v3/../../x", "/a/%2E%2e/b", "/a\\..\\b", "/or\tder"])
def test_paths_the_url_parser_would_change_are_refused(server, path):
    with pytest.raises(ValueError) as err:
        HttpClient().request("GET", server.url, path)
    assert str(err.value) == (
        'invalid request URL: path is not in normal form ("." or ".." segment, backslash, tab, line break '
        "or trailing space)"
    )
    assert server.requests == []


async def test_dropping_an_unawaited_awaitable_cancels_its_request(server):
    server.stall_seconds = 5
    client = HttpClient()
    pending = client.request_async("GET", server.url, "/hold")
    await asyncio.sleep(0.3)  # the request is out
    del pending
    assert await asyncio.to_thread(server.client_closed.wait, 3)
    # An awaitable that is awaited, or used as the future it stands for, runs on.
    awaited = client.request_json_async("GET", server.url, "/echo")
    assert (await awaited)[0] == 200
    used = client.request_json_async("GET", server.url, "/echo")
    done = asyncio.Event()
    used.add_done_callback(lambda _: done.set())
    del used
    await asyncio.wait_for(done.wait(), 10)
