-- SPDX-License-Identifier: MIT
-- Web Push subscriptions of the phone companion: register_push takes the browser's keys
-- (p256dh, the subscription's public key, and auth, its secret) besides the endpoint. Without
-- them an endpoint is a plain webhook, as before. The service that delivers pushes reads
-- the keys, and drops an endpoint whose push service answers that it is gone.

alter table public.push_endpoints add column if not exists p256dh text not null default '';
alter table public.push_endpoints add column if not exists auth text not null default '';

drop function if exists public.register_push(text, text, text);

create or replace function public.register_push(p_code text, p_me text, p_endpoint text,
                                                p_p256dh text default '', p_auth text default '')
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    perform thrumlet.check_text(p_endpoint, 'p_endpoint', 1, 2048);
    if p_endpoint !~ '^https?://[^\s/@]+(/\S*)?$' then
        raise exception using errcode = '22023', message = 'p_endpoint must be an https:// URL';
    end if;
    if coalesce(p_p256dh, '') = '' and coalesce(p_auth, '') = '' then
        p_p256dh := '';
        p_auth := '';
    elsif coalesce(p_p256dh, '') !~ '^[A-Za-z0-9_-]{87}=?$'
          or coalesce(p_auth, '') !~ '^[A-Za-z0-9_-]{22}(==)?$' then
        raise exception using errcode = '22023',
            message = 'p_p256dh and p_auth must be the subscription''s keys in base64url';
    end if;
    perform thrumlet.lock_code(p_code);
    insert into public.push_endpoints (code, device, endpoint, p256dh, auth)
    values (p_code, thrumlet.device_key(p_me), p_endpoint, p_p256dh, p_auth)
    on conflict (code, device)
    do update set endpoint = excluded.endpoint, p256dh = excluded.p256dh, auth = excluded.auth,
                  updated_at = now(),
                  registration = pg_catalog.nextval('thrumlet.push_registrations');
    delete from public.push_endpoints e
    where e.code = p_code
      and e.device not in (select k.device from public.push_endpoints k where k.code = p_code
                           order by k.registration desc limit 8);
end
$$;

-- For the service that delivers pushes (thrumlet-server), not for clients.
create or replace function thrumlet.push_targets(p_code text, p_sender text)
returns table (device text, endpoint text, p256dh text, auth text)
language sql stable set search_path = '' as $$
    select e.device, e.endpoint, e.p256dh, e.auth from public.push_endpoints e
    where e.code = p_code and e.device <> thrumlet.device_key(p_sender)
    order by e.registration desc
    limit 8
$$;

-- A device that registered another endpoint meanwhile keeps it.
create or replace function thrumlet.remove_gone_push(p_code text, p_device text, p_endpoint text)
returns void
language sql volatile set search_path = '' as $$
    delete from public.push_endpoints e
    where e.code = p_code and e.device = p_device and e.endpoint = p_endpoint
$$;

revoke all on all functions in schema thrumlet from public;
revoke all on function public.register_push(text, text, text, text, text) from public;

do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('revoke all on all functions in schema thrumlet from %I', api_role);
            execute format('grant execute on function'
                           ' public.register_push(text, text, text, text, text) to %I', api_role);
        end if;
    end loop;
end
$$;
