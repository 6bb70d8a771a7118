-- SPDX-License-Identifier: MIT
-- Felt receipts. A device that played a heartbeat to its person names it with felt_thumps;
-- the sender asks thump_receipts about its newest thumps of the code: whether another device
-- has been handed each and when one first felt it. A device whose person turned receipts off
-- never calls felt_thumps, so its partner learns of delivery only.

create table if not exists public.thump_feelings (
    thump_id bigint not null references public.thumps (id) on delete cascade,
    device text not null,
    felt_at timestamptz not null default now(),
    primary key (thump_id, device)
);
alter table public.thump_feelings enable row level security;
revoke all on table public.thump_feelings from public;

-- Like ack_thumps: ids of other codes, my own thumps and ids already felt are passed over.
create or replace function public.felt_thumps(p_code text, p_me text, p_ids bigint[])
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    if p_ids is null or cardinality(p_ids) > 500 then
        raise exception using errcode = '22023', message = 'p_ids must hold 0 to 500 ids';
    end if;
    perform thrumlet.lock_code(p_code);
    insert into public.thump_feelings (thump_id, device)
    select t.id, thrumlet.device_key(p_me)
    from public.thumps t
    where t.id = any (p_ids) and t.code = p_code and t.sender <> thrumlet.device_key(p_me)
    on conflict do nothing;
end
$$;

-- My newest ten thumps of the code, oldest first; felt_at is UTC in ISO 8601, null until felt.
create or replace function public.thump_receipts(p_code text, p_me text)
returns table (id bigint, delivered boolean, felt_at text)
language plpgsql stable security definer set search_path = '' as $$
#variable_conflict use_column
declare
    v_me text;
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    v_me := thrumlet.device_key(p_me);
    return query
    select mine.id,
           exists (select 1 from public.thump_deliveries d where d.thump_id = mine.id),
           (select pg_catalog.to_char(min(f.felt_at) at time zone 'UTC',
                                      'YYYY-MM-DD"T"HH24:MI:SS"Z"')
            from public.thump_feelings f where f.thump_id = mine.id)
    from (select t.id from public.thumps t
          where t.code = p_code and t.sender = v_me
            and t.created_at > now() - thrumlet.retention()
          order by t.id desc
          limit 10) mine
    order by mine.id;
end
$$;

revoke all on function public.felt_thumps(text, text, bigint[]) from public;
revoke all on function public.thump_receipts(text, text) from public;

do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('revoke all on table public.thump_feelings from %I', api_role);
            execute format('grant execute on function public.felt_thumps(text, text, bigint[]),'
                           ' public.thump_receipts(text, text) to %I', api_role);
        end if;
    end loop;
end
$$;
