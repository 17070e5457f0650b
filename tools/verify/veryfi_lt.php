<?php
// Verification endpoint of the trainer: records the address a request comes from
// under the id the trainer sends (?veryfi_id=<1 to 26 digits>) in the table veryfi,
// and answers 200 once the row is stored. The trainer then reads the row back.
//
// Served by PHP's built-in web server with this file as the router (see serve.sh),
// so no other file of this folder is served. The database comes from the
// environment: LT_VERIFY_DSN (e.g. "pgsql:host=127.0.0.1;port=5432;dbname=dblingotak"),
// LT_VERIFY_USER and LT_VERIFY_PASSWORD.
declare(strict_types=1);

$path = parse_url($_SERVER['REQUEST_URI'] ?? '', PHP_URL_PATH);
if ($path !== '/veryfi_lt.php') {
    http_response_code(404);
    exit;
}

// The trainer asks with HEAD; a browser's GET is as good. Nothing else is recorded.
$method = $_SERVER['REQUEST_METHOD'] ?? '';
if ($method !== 'GET' && $method !== 'HEAD') {
    header('Allow: GET, HEAD');
    http_response_code(405);
    exit;
}

$id = $_GET['veryfi_id'] ?? null;
if (!is_string($id) || preg_match('/\A[0-9]{1,26}\z/', $id) !== 1) {
    http_response_code(400);
    exit;
}

$dsn = getenv('LT_VERIFY_DSN');
if ($dsn === false || $dsn === '') {
    error_log('veryfi_lt: LT_VERIFY_DSN is not set');
    http_response_code(500);
    exit;
}
$user = getenv('LT_VERIFY_USER');
$password = getenv('LT_VERIFY_PASSWORD');

try {
    $db = new PDO($dsn, $user === false ? null : $user, $password === false ? null : $password, [
        PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
        PDO::ATTR_EMULATE_PREPARES => false,
    ]);
    $insert = $db->prepare('INSERT INTO veryfi (veryfi_id, veryfi_ip, time_stamp) VALUES (?, ?, ?)');
    $insert->execute([$id, (string)($_SERVER['REMOTE_ADDR'] ?? ''), time()]);
} catch (PDOException $e) {
    // The SQLSTATE only: connection texts are no business of the log.
    error_log('veryfi_lt: storing the address failed, SQLSTATE ' . (string)$e->getCode());
    http_response_code(500);
    exit;
}

http_response_code(200);
