// The end-to-end test's update server: HTTPS on 127.0.0.1 with the certificate made by the test,
// the files of one folder, and switches for hostile answers. Prints its port and process id.
// Without a key and certificate it speaks plain HTTP, which the updater takes from the local
// machine only: the scenario driver's program under Wine trusts no test certificate.
'use strict';
const http = require('http');
const https = require('https');
const fs = require('fs');
const path = require('path');
const [root, key, cert] = process.argv.slice(2);
const serve = (req, res) => {
  const url = req.url;
  if (url.startsWith('/to-http/')) {
    res.writeHead(302, { Location: 'http://updates.example.com/' + url.slice(9) });
    return res.end();
  }
  if (url === '/loop.json') {
    res.writeHead(302, { Location: '/loop.json' });
    return res.end();
  }
  const file = path.join(root, path.normalize(decodeURIComponent(url)).replace(/^(\.\.(\/|\\|$))+/, ''));
  fs.readFile(file, (err, data) => {
    if (err) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Length': data.length });
    res.end(data);
  });
};
const server = key && cert
  ? https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, serve)
  : http.createServer(serve);
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port} ${process.pid}\n`);
});
