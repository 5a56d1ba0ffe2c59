-- wrk script of the load benchmark: sends a browser User-Agent and checks every reply wrk counts against the
-- expected status and page, printing "wrong N" at the end (N: replies that failed the check).
--   wrk ... URL -s bench/wrk-check.lua -- STATUS exact|contains TEXT
-- "exact": the body must be TEXT; "contains": the body must hold TEXT.

wrk.headers["User-Agent"] =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36"

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  expected_status = tonumber(args[1])
  mode = args[2]
  text = args[3] or ""
  wrong = 0
end

function response(status, headers, body)
  body = body or ""
  local page_ok
  if mode == "exact" then
    page_ok = body == text
  else
    page_ok = string.find(body, text, 1, true) ~= nil
  end
  if status ~= expected_status or not page_ok then
    wrong = wrong + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("wrong")
  end
  io.write(string.format("wrong %d\n", total))
end
