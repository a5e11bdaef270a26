import json
from cryptography.hazmat.primitives.asymmetric import ed25519
from cryptography.hazmat.primitives import serialization
from Crypto.Hash import keccak

secret = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"  # RFC 8032 section 7.1 TEST 1
key = ed25519.Ed25519PrivateKey.from_private_bytes(bytes.fromhex(secret))
pub = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()
addr = "0x00000000000000000000000000000000000000ab"
msgs = {
  "rfc8032_test1_empty": "",
  "order_place": '{"ad":"%s","ai":0,"ct":1700000000000000000,"g":1800000000000000000,"m":7,"op":1,"p":10125,"q":500,"r":0,"s":0,"t":0,"v":1}' % addr,
  "legacy_set_leverage": '1700000000000000000setLeverage{"accountIndex":0,"address":"%s","leverage":10,"marketId":7}' % addr,
  "withdrawal": '{"ad":"%s","ai":0,"ct":7,"n":"n1","op":5,"q":250,"v":1}' % addr,
}
out = {"how": "Python cryptography 51.0.1 Ed25519PrivateKey.from_private_bytes(secret).sign(message UTF-8) and "
       "pycryptodome keccak(digest_bits=256), run in a throwaway venv outside the project; the secret is RFC 8032 "
       "section 7.1 TEST 1", "secret": secret, "public_key": pub, "signatures": []}
for name, m in msgs.items():
    out["signatures"].append({"name": name, "message": m, "signature": key.sign(m.encode()).hex()})
ev = b"SwapExecuted(address,address,address,uint256,uint256,uint256,uint256,uint256,uint256,uint256,address,bytes32,bool,string)"
k = keccak.new(digest_bits=256); k.update(ev)
out["swap_executed_topic"] = "0x" + k.hexdigest()
print(json.dumps(out, indent=1))
