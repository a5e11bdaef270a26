# Signatures for the BingX signer tests, computed with Python's hmac module.
import hmac, hashlib, json
secret = "mheO6dR8ovSsxZQCOYEFCtelpuxcWGTfHw7te326y6jOwq5WpvFQ9JNljoTwBXZGv5It07m9RXSPpDQEK2w"
def sig(text): return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()
cases = []
# query mode: recvWindow, symbol, timestamp sorted
q = "recvWindow=5000&symbol=BTC-USDT&timestamp=1700000000000"
cases.append({"mode": "query", "params": [["symbol","BTC-USDT"],["recvWindow","5000"]], "timestamp": 1700000000000,
              "text": q, "signature": sig(q)})
q2 = "Zeta=1&note=a&b=c&quantity=0.010&timestamp=1700000000001"
cases.append({"mode": "query", "params": [["quantity","0.010"],["note","a&b=c"],["Zeta","1"]], "timestamp": 1700000000001,
              "text": q2, "signature": sig(q2)})
j = "orders=1,a,true&timestamp=1700000000002"
cases.append({"mode": "json", "body": {"orders": [1, "a", True]}, "timestamp": 1700000000002, "text": j, "signature": sig(j)})
j2 = "amount=10.5&coin=USDT&recvWindow=5000&timestamp=1700000000003&userAccount=123&userAccountType=1&walletType=1"
cases.append({"mode": "json", "body": {"coin": "USDT", "userAccountType": 1, "userAccount": "123", "amount": 10.5, "walletType": 1},
              "query": [["recvWindow", "5000"]], "timestamp": 1700000000003, "text": j2, "signature": sig(j2)})
print(json.dumps({"source": "HMAC-SHA256 hex digests computed with Python 3's standard hmac and hashlib modules (hmac.new(secret, text, sha256).hexdigest()) over the listed texts; not produced by vorn.",
                  "api_key": "bingx-test-key", "secret": secret, "cases": cases}, indent=1))
