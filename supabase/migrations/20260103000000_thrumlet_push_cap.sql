-- SPDX-License-Identifier: MIT
-- At most 8 push endpoints per code, the most recently registered ones. A registration beyond
-- that drops the code's least recently registered endpoint: refusing it instead would let
-- whoever fills a code first keep its phones out for good, while a phone that registers again
-- (as push clients do when they start) is back at once. Thumps fan out newest first.

create sequence if not exists thrumlet.push_registrations;
alter table public.push_endpoints add column if not exists registration bigint not null
    default pg_catalog.nextval('thrumlet.push_registrations');

delete from public.push_endpoints e
using (select code, device,
              row_number() over (partition by code order by registration desc) as n
       from public.push_endpoints) ranked
where ranked.n > 8 and e.code = ranked.code and e.device = ranked.device;

create or replace function public.register_push(p_code text, p_me text, p_endpoint text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    perform thrumlet.check_text(p_endpoint, 'p_endpoint', 1, 2048);
    if p_endpoint !~ '^https?://[^\s/@]+(/\S*)?$' then
        raise exception using errcode = '22023', message = 'p_endpoint must be an https:// URL';
    end if;
    perform thrumlet.lock_code(p_code);
    insert into public.push_endpoints (code, device, endpoint)
    values (p_code, thrumlet.device_key(p_me), p_endpoint)
    on conflict (code, device)
    do update set endpoint = excluded.endpoint, updated_at = now(),
                  registration = pg_catalog.nextval('thrumlet.push_registrations');
    delete from public.push_endpoints e
    where e.code = p_code
      and e.device not in (select k.device from public.push_endpoints k where k.code = p_code
                           order by k.registration desc limit 8);
end
$$;

create or replace function thrumlet.push_endpoints(p_code text, p_sender text)
returns setof text
language sql stable set search_path = '' as $$
    select e.endpoint from public.push_endpoints e
    where e.code = p_code and e.device <> thrumlet.device_key(p_sender)
    order by e.registration desc
    limit 8
$$;

revoke all on all functions in schema thrumlet from public;
revoke all on sequence thrumlet.push_registrations from public;
